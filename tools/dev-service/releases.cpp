/*
 * Holds release records and files in memory and serves them back. Tests or tools upload with PUT
 * under /dev/releases, and the client reads the same bytes through the public-looking paths. The
 * handlers share two maps under one mutex, since the server may run them on several threads.
 */
#include "releases.h"

#include <httplib.h>

namespace devservice {

void ReleaseShelf::routes(httplib::Server& s) {
    s.Get("/xrpc/com.atproto.repo.getRecord", [this](const httplib::Request& req,
                                                     httplib::Response& res) {
        // The same "collection/rkey" form as the upload route builds. A missing parameter reads as
        // an empty string, which matches no record, because uploads need both parts.
        const std::string key =
            req.get_param_value("collection") + "/" + req.get_param_value("rkey");
        std::lock_guard lock(mutex_);
        const auto found = records_.find(key);
        if (found == records_.end()) {
            res.status = 400;
            res.set_content(R"({"error":"RecordNotFound","message":"Could not locate record"})",
                            "application/json");
            return;
        }
        res.set_content(found->second, "application/json");
    });
    s.Get(R"(/desktop/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(req.matches[1]);
        if (found == files_.end()) {
            res.status = 404;
            return;
        }
        // The content is copied into the response while the lock is held, so a later upload or
        // clear can't change an answer already made.
        res.set_content(found->second, "application/zip");
    });
    s.Put(R"(/dev/releases/records/([^/]+)/([^/]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
              std::lock_guard lock(mutex_);
              // A second upload under the same key replaces the first. The body is stored as it
              // came, without a check that it is JSON.
              records_[std::string(req.matches[1]) + "/" + std::string(req.matches[2])] = req.body;
              res.set_content("{}", "application/json");
          });
    s.Put(R"(/dev/releases/files/([^/]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
              std::lock_guard lock(mutex_);
              files_[req.matches[1]] = req.body;
              res.set_content("{}", "application/json");
          });
    s.Post("/dev/releases/clear", [this](const httplib::Request&, httplib::Response& res) {
        // Both maps are emptied under one lock, so no request sees the records gone and the files
        // still there.
        std::lock_guard lock(mutex_);
        records_.clear();
        files_.clear();
        res.set_content("{}", "application/json");
    });
}

}  // namespace devservice
