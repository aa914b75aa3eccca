// The mail account a send or a sign-on talks to: the server, user and password a program
// or the settings give, with the settings' TLS rule, time-out and trusted certificates.
// Internal to functions/.
#pragma once

#include <string>
#include <utility>

#include "core/shared/runtime_settings.h"
#include "platform/mail/mail_server.h"

namespace qel {

inline mail::MailServer MailAccount(std::string host, int port, std::string userName,
                                    std::string password)
{
    const MailSettings& s = Settings().mail;
    return {std::move(host), port,          std::move(userName), std::move(password),
            s.requireTls,    s.timeoutSeconds, s.caFile};
}

// A server setting or argument that names no server.
inline bool NoMailServer(const std::string& host)
{
    return host.empty() || host == "NONE";
}

}  // namespace qel
