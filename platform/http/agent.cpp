#include "platform/http/agent.h"

#include "platform/http/curl_library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <mutex>

namespace platform::http {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

void percent_encode(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

// scheme://host:port of a URL, the key under which a connection is kept for reuse.
std::string origin_of(const detail::CurlLibrary& curl, const std::string& url) {
    CURLU* parsed = curl.url();
    std::string origin;
    if (curl.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        curl.url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
        curl.url_get(parsed, CURLUPART_HOST, &host, 0);
        curl.url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        origin = lower(std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":" +
                       (port ? port : ""));
        curl.free(scheme);
        curl.free(host);
        curl.free(port);
    }
    curl.url_cleanup(parsed);
    return origin;
}

bool is_followed_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one request collects while curl runs it.
struct Exchange {
    bool follow = true;
    std::uint16_t status = 0;
    bool has_location = false;
    Pairs headers;
    std::optional<std::uint16_t> final_status;
    std::string body;
    std::optional<std::size_t> max_body;
    bool over_max_body = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (after a redirect or an interim 1xx): only the last one counts.
        exchange.headers.clear();
        exchange.has_location = false;
        const auto space = line.find(' ');
        exchange.status = 0;
        if (space != std::string_view::npos) {
            for (size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
                if (!std::isdigit(static_cast<unsigned char>(line[i]))) break;
                exchange.status =
                    static_cast<std::uint16_t>(exchange.status * 10 + (line[i] - '0'));
            }
        }
    } else if (trim(line).empty()) {
        const bool followed =
            exchange.follow && exchange.has_location && is_followed_redirect(exchange.status);
        if (exchange.status >= 200 && !followed) exchange.final_status = exchange.status;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string name = lower(trim(line.substr(0, colon)));
        if (name == "location") exchange.has_location = true;
        exchange.headers.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t n = size * count;
    // Returning less than was given stops the transfer.
    if (exchange.max_body && exchange.body.size() + n > *exchange.max_body) {
        exchange.over_max_body = true;
        return 0;
    }
    exchange.body.append(data, n);
    return n;
}

}  // namespace

// Easy handles, each with its own connection cache of one connection, lent to one thread at a
// time; DNS answers and TLS sessions are shared between them under locks. The library and the
// share are set up by the first request, on the thread that makes it.
class Agent::Pool {
public:
    explicit Pool(Settings settings) : settings_(std::move(settings)) {}

    ~Pool() {
        if (!curl_) return;
        for (auto& idle : idle_) curl_->easy_cleanup(idle.handle);
        curl_->share_cleanup(share_);
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    Reply perform(const Request& request) {
        std::call_once(started_, [this] { start(); });
        if (!curl_) return TransportError{load_error_, std::nullopt};
        const detail::CurlLibrary& curl = *curl_;
        const std::string url = with_query(request.url, request.query);
        const std::string origin = origin_of(curl, url);
        CURL* handle = borrow(origin);
        if (!handle) return TransportError{"couldn't start an HTTP request", std::nullopt};

        Exchange exchange;
        exchange.follow = request.follow_redirects;
        exchange.max_body = request.max_body;
        std::array<char, CURL_ERROR_SIZE> error{};
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) {
            headers = curl.slist_append(headers, (name + ": " + value).c_str());
        }
        if (request.method == Method::Post) {
            headers = curl.slist_append(headers, ("Content-Type: " + request.content_type).c_str());
        }
        // No "100 Continue" round trip before larger bodies.
        headers = curl.slist_append(headers, "Expect:");

        curl.easy_reset(handle);
        curl.easy_setopt(handle, CURLOPT_SHARE, share_);
        curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());
        curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(settings_.connect_timeout.count()));
        curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
        curl.easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
        if (!settings_.user_agent.empty()) {
            curl.easy_setopt(handle, CURLOPT_USERAGENT, settings_.user_agent.c_str());
        }
        curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
        curl.easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
        curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
        curl.easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
        if (request.method == Method::Post) {
            curl.easy_setopt(handle, CURLOPT_POST, 1L);
            curl.easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        } else {
            curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }

        const CURLcode code = curl.easy_perform(handle);
        long status = 0;
        curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // The effective URL may name another host after a redirect; keep the handle under it.
        char* effective = nullptr;
        curl.easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        const std::string landed = effective ? origin_of(curl, effective) : origin;
        // The handle keeps pointers to these; drop them before it goes back to the pool.
        curl.easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        curl.slist_free_all(headers);

        if (code != CURLE_OK) {
            std::string text = error[0] ? std::string(error.data()) : curl.easy_strerror(code);
            give_back(handle, landed);
            TransportError failed{std::move(text), exchange.final_status};
            failed.over_max_body = exchange.over_max_body;
            if (exchange.over_max_body) failed.headers = std::move(exchange.headers);
            return failed;
        }
        give_back(handle, landed);
        Response response;
        response.status = static_cast<std::uint16_t>(status);
        response.headers = std::move(exchange.headers);
        response.body = std::move(exchange.body);
        return response;
    }

    const Settings& settings() const { return settings_; }

    std::size_t idle() const {
        std::lock_guard guard(mutex_);
        return idle_.size();
    }

private:
    struct Idle {
        CURL* handle;
        std::string origin;
    };

    void start() {
        const detail::CurlLibrary* curl = detail::curl_library(load_error_);
        if (!curl) return;
        share_ = curl->share_init();
        curl->share_setopt(share_, CURLSHOPT_LOCKFUNC, &Pool::lock);
        curl->share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
        curl->share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl->share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl->share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_ = curl;
    }

    CURL* borrow(const std::string& origin) {
        {
            std::lock_guard guard(mutex_);
            // The most recently used handle of that host holds the warmest connection.
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (it->origin == origin) {
                    CURL* handle = it->handle;
                    idle_.erase(std::next(it).base());
                    return handle;
                }
            }
        }
        return curl_->easy_init();
    }

    void give_back(CURL* handle, const std::string& origin) {
        std::unique_lock guard(mutex_);
        const auto same_host = static_cast<std::size_t>(std::count_if(
            idle_.begin(), idle_.end(), [&](const Idle& idle) { return idle.origin == origin; }));
        CURL* dropped = nullptr;
        if (same_host >= settings_.max_idle_per_host || settings_.max_idle == 0) {
            dropped = handle;
        } else {
            if (idle_.size() >= settings_.max_idle) {
                dropped = idle_.front().handle;
                idle_.pop_front();
            }
            idle_.push_back({handle, origin});
        }
        guard.unlock();
        if (dropped) curl_->easy_cleanup(dropped);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Pool*>(user)->share_locks_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Pool*>(user)->share_locks_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        const auto i = static_cast<std::size_t>(data);
        return i < kLocks ? i : 0;
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    Settings settings_;
    std::once_flag started_;
    const detail::CurlLibrary* curl_ = nullptr;
    std::string load_error_;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, kLocks> share_locks_;
    mutable std::mutex mutex_;
    std::deque<Idle> idle_;
};

std::optional<std::string> Response::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

Agent::Agent(Settings settings) : pool_(std::make_shared<Pool>(std::move(settings))) {}

Reply Agent::perform(const Request& request) const { return pool_->perform(request); }

const Settings& Agent::settings() const { return pool_->settings(); }

std::size_t Agent::idle_connections() const { return pool_->idle(); }

std::string with_query(std::string_view url, const Pairs& query) {
    std::string out(url);
    if (query.empty()) return out;
    out.push_back(out.find('?') == std::string::npos ? '?' : '&');
    bool first = true;
    for (const auto& [key, value] : query) {
        if (!first) out.push_back('&');
        first = false;
        percent_encode(out, key);
        out.push_back('=');
        percent_encode(out, value);
    }
    return out;
}

}  // namespace platform::http
