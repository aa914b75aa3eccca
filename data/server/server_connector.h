// The database-server side of the table engine: what start-up asks to learn whether the
// tables live on a server, and the connect to it.
//
// A table library of the client/server kind reports kClientServerAccess and keeps every
// table on its server, so start-up must log on before anything opens a table. Our engine
// works on files in the data folder and reports kLocalAccess: it has no server, and its
// connect always answers table::kErrNoServer. The interface stays so that the logon and its
// form work, and are tested, against any connector.
#pragma once

#include <string_view>

#include "data/dbase/table_api.h"

namespace qel {

inline constexpr int kLocalAccess = 0;
inline constexpr int kClientServerAccess = 4;
// The port the client/server library listens on; fixed, not a setting.
inline constexpr std::string_view kDataServerPort = "23165";

class DataServerConnector {
public:
    virtual ~DataServerConnector() = default;
    // kClientServerAccess when the tables live on a server.
    virtual int AccessType() const = 0;
    // 0 when connected. The password is used for the connect and kept nowhere.
    virtual int Connect(std::string_view server, std::string_view port, std::string_view user,
                        std::string_view password) = 0;
};

// The connector of our table engine over one of its contexts.
class TableEngineConnector final : public DataServerConnector {
public:
    explicit TableEngineConnector(Code4 context) : context_(context) {}
    int AccessType() const override { return kLocalAccess; }
    int Connect(std::string_view server, std::string_view port, std::string_view user,
                std::string_view password) override
    {
        return code4connect(context_, server, port, user, password);
    }

private:
    Code4 context_;
};

}  // namespace qel
