#pragma once

#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace devservice {

// The publisher's release records and archives, as a record server and the download folder
// serve them. Tests put in exactly the answers they want served, signed or tampered with:
//   PUT /dev/releases/records/COLLECTION/RKEY   the whole getRecord answer body
//   PUT /dev/releases/files/NAME                an archive's bytes
//   POST /dev/releases/clear                    nothing on the shelf
// and the client reads them from
//   GET /xrpc/com.atproto.repo.getRecord?repo=&collection=&rkey=   (no token needed)
//   GET /desktop/files/NAME
class ReleaseShelf {
public:
    // Adds the routes; before the service's own "/xrpc/" route, which they take precedence over.
    void routes(httplib::Server& server);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> records_;  // "collection/rkey" -> answer body
    std::map<std::string, std::string> files_;
};

}  // namespace devservice
