// Sends arbitrary datagrams, with descriptors attached, to this runtime's instance socket
// and takes every request it gives back. The first byte says how many descriptors go with
// the datagram, the rest is its payload. Every datagram must be dropped or taken without a
// crash, a leak (of memory or descriptors) or a sanitizer report.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/shared_memory.h"

namespace {

int OpenNullDescriptors()
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
        n += std::filesystem::read_symlink(e.path(), ec) == "/dev/null" ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qel::InstanceEndpoint endpoint;
    static const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    static const sockaddr_un addr = [] {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path =
            (qel::RuntimeFolder() / ("instance-" + std::to_string(endpoint.id()) + ".sock"))
                .native();
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }();
    if (size == 0 || sender < 0) return 0;
    const int count = data[0] % 4;
    int fds[3] = {-1, -1, -1};
    for (int i = 0; i < count; ++i) fds[i] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    iovec iov{const_cast<uint8_t*>(data + 1), size - 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_un*>(&addr);
    msg.msg_namelen = sizeof addr;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (count > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<size_t>(count));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<size_t>(count));
        std::memcpy(CMSG_DATA(c), fds, sizeof(int) * static_cast<size_t>(count));
    }
    (void)::sendmsg(sender, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    for (int i = 0; i < count; ++i) ::close(fds[i]);
    while (auto request = endpoint.receiveRequest())
        if (request->reply.wanted()) request->reply.send(request->message.wParam);
    // Every descriptor that came (each of /dev/null) is closed again.
    static const int before = OpenNullDescriptors();
    if (OpenNullDescriptors() > before) std::abort();
    return 0;
}
