#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The servers a libpq connection tries in turn, as libpq takes them: comma
// lists of host names (or socket directories), of host addresses and of
// ports, whose entries belong together by position. One port serves every
// host; no host and no address stand for one server at libpq's default.
class PgHostList {
public:
    // The values of libpq's host, hostaddr and port options; null or empty
    // when not given.
    PgHostList(const char* host, const char* hostaddr, const char* port);

    std::size_t size() const { return size_; }

    // Removes every entry that names the server libpq reports (PQhost: the
    // host name, else the address; PQport: "" for the default port), and
    // returns how many it removed.
    std::size_t remove(std::string_view host, std::string_view port);

    // The lists as libpq takes them again; "" for a list not given.
    std::string host() const { return joined(hosts_); }
    std::string hostaddr() const { return joined(hostaddrs_); }
    std::string port() const { return joined(ports_); }

private:
    static std::string joined(const std::vector<std::string>& entries);
    bool names(std::size_t entry, std::string_view host, std::string_view port) const;

    std::vector<std::string> hosts_;
    std::vector<std::string> hostaddrs_;
    std::vector<std::string> ports_; // one entry per host, or one for all
    std::size_t size_ = 0;
};

} // namespace engine
