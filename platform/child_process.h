// Starting another runtime process, and the child's side of what it was handed.
//
// A runtime starts another runtime for one program and does not wait for it. The start
// goes straight to the executable with an argument list, never through a shell, so no
// argument can change what runs. A secret the child needs (a logon password) never goes on
// the command line, which every user of the machine can read: it goes through a pipe that
// the child inherits as descriptor kSecretDescriptor, and nothing of it stays anywhere once
// the child has read it.
//
// Invariants:
//  - The child inherits standard input, output and error and, with a secret, the pipe; every
//    other descriptor is closed in it, so it never holds this runtime's locks (which tell the
//    others whether this runtime lives).
//  - A started child that ends is reaped: by a notifier when a Qt application runs, else by
//    the next start. Reaping goes through a descriptor of that very process, so a reused
//    process id is never waited for by mistake.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The descriptor on which a child finds the secret its starter handed it.
inline constexpr int kSecretDescriptor = 3;
// The longest secret handed over; the pipe holds it whole, so the start never blocks.
inline constexpr std::size_t kMaxSecretSize = 4096;

// The absolute path of the running executable; empty when the system cannot tell.
std::string RuntimeExecutable();

struct SpawnResult {
    pid_t pid = 0;        // 0 when the start failed
    std::string problem;  // why, for the user; names no secret
};

// Starts `executable` (an absolute path) with `args` after its own name as argv[0], in this
// process's environment and folder. With `secret`, the child reads it from
// kSecretDescriptor (ReceiveSecret). A secret longer than kMaxSecretSize is refused.
SpawnResult SpawnProcess(const std::string& executable, const std::vector<std::string>& args,
                         std::optional<std::string_view> secret = std::nullopt);

// Reaps the started children that have ended. Returns how many.
int ReapEndedChildren();

// The child's side: reads the secret from `fd` to its end and closes it. Nothing when `fd`
// is not an open pipe or holds more than kMaxSecretSize bytes.
std::optional<std::string> ReceiveSecret(int fd = kSecretDescriptor);

}  // namespace qel
