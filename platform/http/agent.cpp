/*
 * Performs blocking HTTP/1.x GET and POST requests over connections kept open between them. Agent
 * forwards to a shared Pool, whose perform works out the URL and proxy, builds the request head
 * and calls exchange once per hop until an answer isn't a followed redirect. exchange borrows or
 * opens a connection, writes the request, then parses the answer through a Reader: read_head
 * first, framing_of to learn how the body ends, then read_exact or read_chunked into a Sink. One
 * deadline, fixed when perform starts, covers all hops. A connection in use is out of the idle
 * list, and the mutex is held just while that list is touched.
 */
#include "platform/http/agent.h"

#include "platform/http/connection.h"
#include "platform/http/proxy.h"
#include "platform/http/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <mutex>
#include <optional>

namespace platform::http {

namespace {

using detail::Clock;
using detail::Connection;
using detail::Io;
using detail::Proxy;
using detail::Url;

// Ten redirects are followed; an eleventh redirect answer ends the request as a transport error.
constexpr int kMaxRedirects = 10;
// Starting budget for the status line and headers together, and separately for the trailers of a
// chunked body.
constexpr std::size_t kMaxHead = 256 * 1024;
constexpr std::size_t kReadSize = 16 * 1024;
// A redirect's own body is read past (so that its connection can be reused) up to this size.
constexpr std::size_t kMaxSkipped = 1024 * 1024;
// Inclusive: a body of exactly 65536 bytes is still copied behind the head, a longer one is
// written on its own without a copy.
constexpr std::size_t kJoinedBody = 64 * 1024;

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold for bytes
               // above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The result points into the caller's text and must not outlive it. Text of nothing but blanks
// comes back empty.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Appends byte by byte, so a character of several UTF-8 bytes becomes several escapes. A space
// becomes %20, not a plus sign.
void percent_encode(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15. For '/', 0x2F, the two
        // digits are kHex[2] and kHex[15], which gives %2F.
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

// Other 3xx answers, 304 among them, go back to the caller as ordinary responses even when they
// carry a Location.
bool is_followed_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Compares exactly, so `name` must be in lower case, as read_head stores the names. Gives the
// first of several equal names; the pointer holds until the list is changed or moved from.
const std::string* find_header(const Pairs& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Whether a comma-separated header value lists `token`.
bool lists(const std::string* value, std::string_view token) {
    if (!value) return false;
    std::string_view rest = *value;
    while (!rest.empty()) {
        // Without a further comma the item runs to the end. For "keep-alive, close" the comma is
        // at 10, the first item is "keep-alive", and the rest " close" is trimmed before it is
        // compared.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        if (same_name(trim(rest.substr(0, comma)), token)) return true;
        // Bounded because after the last item comma + 1 would be one past the end, more than
        // remove_prefix may drop.
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return false;
}

// The status line and headers of one answer.
struct Head {
    std::uint16_t status = 0;
    // Turns the default round: exchange keeps a 1.0 connection only when the server says
    // keep-alive, any other unless it says close.
    bool http10 = false;
    Pairs headers;
};

// Reads from a connection through a buffer, keeping count of what arrived.
class Reader {
public:
    Reader(Connection& connection, Clock::time_point deadline)
        : connection_(connection), deadline_(deadline) {}

    // At least one more byte in the buffer.
    Io fill(std::string& error) {
        // The buffer is emptied only once all of it was taken, so at_ keeps pointing at the same
        // byte while part of a line waits for the rest.
        if (at_ > 0 && at_ == buffer_.size()) {
            buffer_.clear();
            at_ = 0;
        }
        const std::size_t had = buffer_.size();
        // Grown first so that the bytes are read straight into the tail, then cut back to what
        // came. When the read fails, `got` is 0 and the buffer is as before.
        buffer_.resize(had + kReadSize);
        std::size_t got = 0;
        const Io io = connection_.read(buffer_.data() + had, kReadSize, got, deadline_, error);
        buffer_.resize(had + got);
        received_ += got;
        return io;
    }

    // One line without its line end.
    Io line(std::string& out, std::size_t& budget, std::string& error) {
        for (;;) {
            // Searched again from at_ after each fill, since the line end may arrive several reads
            // later.
            const std::size_t end = buffer_.find('\n', at_);
            if (end != std::string::npos) {
                std::size_t size = end - at_;
                if (size > budget) break;
                budget -= size + 1;
                // A bare line feed ends a line too. For "ab\r\n" the size is 3 up to the line
                // feed, and 2 once the carriage return is dropped.
                if (size > 0 && buffer_[at_ + size - 1] == '\r') --size;
                // Copied out, because the next fill may move or clear the buffer.
                out.assign(buffer_, at_, size);
                at_ = end + 1;
                return Io::Done;
            }
            // An unfinished line is measured as well, so that one without an end isn't gathered
            // until the deadline.
            if (buffer_.size() - at_ > budget) break;
            if (const Io io = fill(error); io != Io::Done) return io;
        }
        error = "the answer's headers are too long";
        return Io::Failed;
    }

    // Bytes already read and not yet taken, after filling when there are none.
    Io some(std::string_view& out, std::string& error) {
        // Body bytes that came along with the headers are handed out before the connection is read
        // again. The view lasts until the next fill and stays untaken until take is called.
        if (at_ == buffer_.size()) {
            if (const Io io = fill(error); io != Io::Done) return io;
        }
        out = std::string_view(buffer_).substr(at_);
        return Io::Done;
    }
    // `n` must not exceed the size of the view that some gave, or at_ would pass the end of the
    // buffer.
    void take(std::size_t n) { at_ += n; }

    std::size_t received() const { return received_; }
    // Untaken bytes are lost with the Reader, so a connection is kept only when there are none.
    bool drained() const { return at_ == buffer_.size(); }

private:
    Connection& connection_;
    Clock::time_point deadline_;
    std::string buffer_;
    // The first byte not yet taken; all before it has been consumed.
    std::size_t at_ = 0;
    // Never reset: zero tells exchange that not one byte of an answer came, which is a condition
    // for asking again.
    std::size_t received_ = 0;
};

// Sets the text and gives the result at once, so that a parser can return the call itself.
Io malformed(std::string& error) {
    error = "malformed answer from the server";
    return Io::Failed;
}

// One answer's head; interim (1xx) answers before it are passed over.
Io read_head(Reader& reader, Head& head, std::string& error) {
    // One budget for the whole loop: interim answers use up the same allowance as the final one.
    std::size_t budget = kMaxHead;
    for (;;) {
        // Cleared on each turn, or the headers of an interim answer would show up in the final
        // one.
        head = Head{};
        std::string line;
        if (const Io io = reader.line(line, budget, error); io != Io::Done) return io;
        // "HTTP/1.x NNN reason"
        if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[8] != ' ') {
            return malformed(error);
        }
        // The check above leaves at least 12 characters, as in "HTTP/1.1 200": the minor version
        // is at 7 and the status at 9 to 11, so nothing here reads past the line.
        head.http10 = line[7] == '0';
        unsigned status = 0;
        const auto [end, failed] = std::from_chars(line.data() + 9, line.data() + 12, status);
        // from_chars stops at the first character that isn't a digit, so "20x" fails the end
        // check. "099" is below 100, and "2001" has no space after its third digit.
        if (failed != std::errc() || end != line.data() + 12 || status < 100 || status > 999 ||
            (line.size() > 12 && line[12] != ' ')) {
            return malformed(error);
        }
        head.status = static_cast<std::uint16_t>(status);
        for (;;) {
            if (const Io io = reader.line(line, budget, error); io != Io::Done) return io;
            if (line.empty()) break;
            // An indented line before any header has nothing to continue, and is treated below
            // like any other line.
            if ((line[0] == ' ' || line[0] == '\t') && !head.headers.empty()) {
                // A folded line continues the header before it.
                head.headers.back().second += " " + std::string(trim(line));
                continue;
            }
            const auto colon = line.find(':');
            // A line without a colon or without a name is skipped; it doesn't spoil the whole
            // answer.
            if (colon == std::string::npos || colon == 0) continue;
            // Lower-casing the name here is what lets find_header, framing_of and Response::header
            // compare exactly. Repeated headers stay separate entries in their order.
            head.headers.emplace_back(
                detail::ascii_lower(trim(std::string_view(line).substr(0, colon))),
                std::string(trim(std::string_view(line).substr(colon + 1))));
        }
        // 101 ends the loop although it is a 1xx: the connection changes protocol after it and no
        // further HTTP head follows.
        if (head.status >= 200 || head.status == 101) return Io::Done;
    }
}

// Where a body's bytes go: kept up to a bound, or dropped up to one.
struct Sink {
    // When null, the bytes are counted and dropped.
    std::string* into = nullptr;
    std::optional<std::size_t> limit;
    std::size_t seen = 0;
    // Tells a reached limit from a broken connection, since read_exact returns Failed for the
    // first as well.
    bool over = false;

    bool add(std::string_view bytes) {
        // Checked before anything is stored, and a refused piece is refused whole. With a limit of
        // 10 and 8 bytes seen, 2 more pass while 3 set `over`.
        if (limit && seen + bytes.size() > *limit) {
            over = true;
            return false;
        }
        seen += bytes.size();
        if (into) into->append(bytes);
        return true;
    }
};

// `size` bytes of the body, or all until the connection closes when `size` is absent.
Io read_exact(Reader& reader, std::optional<std::uint64_t> size, Sink& sink, std::string& error) {
    std::uint64_t left = size.value_or(0);
    while (!size || left > 0) {
        std::string_view bytes;
        const Io io = reader.some(bytes, error);
        // Closing is the proper end only when no size was announced; with one, the body was cut
        // short and Closed goes to the caller.
        if (io == Io::Closed && !size) return Io::Done;
        if (io != Io::Done) return io;
        // What lies behind the body, such as the line end after a chunk and the next chunk, must
        // stay in the reader.
        if (size)
            bytes = bytes.substr(
                0, static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size())));
        // `error` stays unset here; exchange words it after looking at sink.over.
        if (!sink.add(bytes)) return Io::Failed;
        reader.take(bytes.size());
        // Wraps around when no size was given, which does no harm: `left` is looked at only when
        // there is a size.
        left -= bytes.size();
    }
    return Io::Done;
}

// Each round reads a size line, that many bytes and the line end after them. In
// "5\r\nhello\r\n0\r\n\r\n" the first round adds "hello", the size 0 leaves the loop, and the
// empty line ends the trailers.
Io read_chunked(Reader& reader, Sink& sink, std::string& error) {
    for (;;) {
        std::string line;
        std::size_t budget = 1024;
        if (const Io io = reader.line(line, budget, error); io != Io::Done) return io;
        // Anything behind a semicolon is an extension and is ignored: "1a;x=y" gives "1a", which
        // is 26 bytes. The view points into `line`, so it must be parsed before `line` is read
        // into again.
        const std::string_view digits = trim(std::string_view(line).substr(0, line.find(';')));
        std::uint64_t size = 0;
        const auto [end, failed] =
            std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        // Fifteen hex digits are 60 bits, so an accepted size fits its type. The end check refuses
        // text that is only partly a number.
        if (digits.empty() || digits.size() > 15 || failed != std::errc() ||
            end != digits.data() + digits.size()) {
            return malformed(error);
        }
        if (size == 0) break;
        if (const Io io = read_exact(reader, size, sink, error); io != Io::Done) return io;
        budget = 2;
        if (const Io io = reader.line(line, budget, error); io != Io::Done) return io;
        // Data beyond the announced size means the two sides disagree on where the chunk ends, and
        // the next size would be read out of the body.
        if (!line.empty()) return malformed(error);
    }
    // The trailers are of no use here but must be read, or they would be left on the connection in
    // front of the next answer.
    std::size_t budget = kMaxHead;
    for (;;) {  // trailers, dropped
        std::string line;
        if (const Io io = reader.line(line, budget, error); io != Io::Done) return io;
        if (line.empty()) return Io::Done;
    }
}

struct Framing {
    bool chunked = false;
    std::optional<std::uint64_t> length;  // neither: the body lasts until the connection closes
    bool bad = false;
};

// The order decides: a status that has no body wins over the headers, Transfer-Encoding wins over
// Content-Length, and with neither both fields stay empty.
Framing framing_of(const Head& head) {
    Framing framing;
    // These answers carry no body whatever their headers announce; waiting for one would last
    // until the deadline.
    if ((head.status >= 100 && head.status < 200) || head.status == 204 || head.status == 304) {
        framing.length = 0;
        return framing;
    }
    if (const std::string* coding = find_header(head.headers, "transfer-encoding")) {
        std::string_view last = *coding;
        // Only the last coding says how the body ends: "gzip, chunked" counts as chunked. If the
        // last is another one, the body runs until the connection closes.
        last =
            trim(last.substr(last.rfind(',') == std::string_view::npos ? 0 : last.rfind(',') + 1));
        framing.chunked = same_name(last, "chunked");
        return framing;
    }
    // Goes through all the headers because repeated lengths must agree: 5 and 5 is a length of 5,
    // while 5 and 6 is bad. "+5" and "5, 5" fail the parsing.
    for (const auto& [key, value] : head.headers) {
        if (key != "content-length") continue;
        std::uint64_t length = 0;
        const auto [end, failed] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        if (value.empty() || failed != std::errc() || end != value.data() + value.size() ||
            (framing.length && *framing.length != length)) {
            framing.bad = true;
            return framing;
        }
        framing.length = length;
    }
    return framing;
}

}  // namespace

// Open connections by origin, lent to one request at a time.
class Agent::Pool {
public:
    explicit Pool(Settings settings)
        : settings_(std::move(settings)), proxies_(detail::Proxies::from_environment()) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    Reply perform(const Request& request) {
        // Taken once, so redirects and a second attempt share the same time instead of starting it
        // anew.
        const Clock::time_point deadline = Clock::now() + settings_.timeout;
        std::string error;
        // The query is added to the first URL only; a redirect's target is used as the server gave
        // it.
        std::optional<Url> url = detail::parse_url(with_query(request.url, request.query), error);
        if (!url) return TransportError{std::move(error), std::nullopt};
        for (const auto& [name, value] : request.headers) {
            // A line break in a name or value would end the header early and let the rest pass as
            // further lines of the request. Refused before any connection is made.
            if ((name + value).find_first_of("\r\n") != std::string::npos || name.empty() ||
                name.find(':') != std::string::npos) {
                return TransportError{"a request header is malformed", std::nullopt};
            }
        }
        // Kept for comparison on each hop: credentials are left out on other origins, and sent
        // again if a redirect leads back to this one.
        const std::string first = url->origin();
        bool post = request.method == Method::Post;
        for (int redirects = 0;; ++redirects) {
            Outcome outcome;
            // Decided again for every URL: a redirect may lead where no proxy is wanted.
            detail::ProxyChoice proxy = proxies_.for_url(*url);
            if (!proxy.error.empty()) return TransportError{std::move(proxy.error), std::nullopt};
            // Points into `proxy`, which lives until the end of this turn, past the exchange that
            // uses it.
            const Proxy* via = proxy.proxy ? &*proxy.proxy : nullptr;
            std::string head = head_of(*url, via, request, post, url->origin() == first);
            std::string_view body = post ? std::string_view(request.body) : "";
            // A small body goes out with the head, in one packet: a server that answers from the
            // head alone then finds the whole request read, not a body mistaken for the next one.
            if (body.size() <= kJoinedBody) {
                head.append(body);
                // Left empty so that exchange skips its second write.
                body = {};
            }
            exchange(*url, via, head, body, request, deadline, outcome);
            // Must be looked at before the location: a redirect whose body breaks off has both
            // set, and is a failure.
            if (outcome.failed) return std::move(*outcome.failed);
            if (!outcome.location) {
                Response response;
                response.status = outcome.head.status;
                response.headers = std::move(outcome.head.headers);
                response.body = std::move(outcome.body);
                return response;
            }
            if (redirects == kMaxRedirects) {
                return TransportError{"more than " + std::to_string(kMaxRedirects) + " redirects",
                                      std::nullopt};
            }
            // Resolved against the URL that just answered, not the first one, so a relative target
            // works after several hops.
            std::optional<Url> next = detail::resolve(*url, *outcome.location, error);
            if (!next) return TransportError{std::move(error), std::nullopt};
            // As browsers do: a redirected POST becomes a GET, except for 307 and 308.
            const std::uint16_t status = outcome.head.status;
            // Never set back to true: after a 302 has made the request a GET, a later 307 repeats
            // the GET, without the body.
            if (status == 301 || status == 302 || status == 303) post = false;
            url = std::move(next);
        }
    }

    const Settings& settings() const { return settings_; }

    std::size_t idle() const {
        std::lock_guard guard(mutex_);
        return idle_.size();
    }

private:
    struct Idle {
        std::unique_ptr<Connection> connection;
        // The key exchange made, which names the proxy too when there is one.
        std::string origin;
    };

    struct Outcome {
        std::optional<TransportError> failed;
        Head head;
        std::string body;
        // Set when the answer is a redirect being followed.
        std::optional<std::string> location;
    };

    std::string head_of(const Url& url, const Proxy* proxy, const Request& request, bool post,
                        bool first_origin) const {
        // Ignores case, so a caller's "user-agent" also takes the place of the default header.
        const auto given = [&](std::string_view name) {
            return std::any_of(request.headers.begin(), request.headers.end(),
                               [&](const auto& h) { return same_name(h.first, name); });
        };
        std::string head = post ? "POST " : "GET ";
        // A plain request through a proxy names its origin; a tunnelled one goes as it would
        // directly.
        const bool forwarded = proxy && !url.tls();
        if (forwarded) head += url.scheme + "://" + url.authority();
        head += url.target + " HTTP/1.1\r\n";
        if (!given("Host")) head += "Host: " + url.authority() + "\r\n";
        // For a tunnelled request Connection::tunnel shows the proxy its credentials; written here
        // they would travel through the tunnel to the origin.
        if (forwarded && !proxy->authorization.empty())
            head += "Proxy-Authorization: " + proxy->authorization + "\r\n";
        if (!settings_.user_agent.empty() && !given("User-Agent"))
            head += "User-Agent: " + settings_.user_agent + "\r\n";
        if (!given("Accept")) head += "Accept: */*\r\n";
        for (const auto& [name, value] : request.headers) {
            // Credentials go only to the origin they were given for, not to where it redirects.
            if (!first_origin && (same_name(name, "Authorization") || same_name(name, "Cookie")))
                continue;
            // Both are written below from the request itself; passing the caller's on would send
            // them twice, perhaps with another length.
            if (post && (same_name(name, "Content-Length") || same_name(name, "Content-Type")))
                continue;
            head += name + ": " + value + "\r\n";
        }
        if (post) {
            head += "Content-Type: " + request.content_type + "\r\n";
            // Counts the whole body, whether it goes out joined to the head or after it.
            head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
        }
        head += "\r\n";
        return head;
    }

    std::string timed_out() const {
        return "timed out after " + std::to_string(settings_.timeout.count()) + " ms";
    }

    // `error` is used only for Failed; for the other two results the text is made here or given as
    // `closed`.
    TransportError failure(Io io, const std::string& error, const char* closed,
                           std::optional<std::uint16_t> status) const {
        std::string text = io == Io::TimedOut ? timed_out()
                           : io == Io::Closed ? std::string(closed)
                                              : error;
        return TransportError{std::move(text), status};
    }

    // One request and its answer on a connection to the URL's origin: an idle one when there is
    // one (and once more on a new one if that turns out to have been closed), else a new one.
    void exchange(const Url& url, const Proxy* proxy, const std::string& head,
                  std::string_view body, const Request& request, Clock::time_point deadline,
                  Outcome& outcome) {
        // A connection through a proxy serves only that origin through that proxy.
        const std::string origin = proxy ? url.origin() + " via " + proxy->key() : url.origin();
        // Two attempts at most: the second doesn't borrow, so `reused` is false and it can't ask
        // for a third.
        for (int attempt = 0;; ++attempt) {
            std::unique_ptr<Connection> connection = attempt == 0 ? borrow(origin) : nullptr;
            const bool reused = connection != nullptr;
            std::string error;
            if (!connection) {
                bool late = false;
                // Connecting has its own shorter limit, which never reaches past the deadline of
                // the request.
                const Clock::time_point ready_by =
                    std::min(deadline, Clock::now() + settings_.connect_timeout);
                connection = Connection::open(url, proxy, ready_by, late, error);
                if (!connection) {
                    outcome.failed = TransportError{std::move(error), std::nullopt};
                    return;
                }
            }
            // New for each attempt, so that its count of received bytes speaks of this connection
            // alone.
            Reader reader(*connection, deadline);
            Io io = connection->write(head, deadline, error);
            if (io == Io::Done && !body.empty()) io = connection->write(body, deadline, error);
            const bool sent = io == Io::Done;
            if (sent) io = read_head(reader, outcome.head, error);
            if (io != Io::Done) {
                // A kept connection the server had closed meanwhile. Asked again on a new one when
                // the request can't have been carried out: it didn't get through, or it only reads.
                const bool again = !sent || head.starts_with("GET ");
                // A received byte shows that the server had begun to answer, and after a time-out
                // the deadline has passed, so neither is tried again.
                if (reused && again && reader.received() == 0 && io != Io::TimedOut) continue;
                outcome.failed = failure(
                    io, error, "the server closed the connection without an answer", std::nullopt);
                return;
            }
            const Head& answer = outcome.head;
            const std::string* location = find_header(answer.headers, "location");
            // A redirect status without a Location can't be followed and becomes an ordinary
            // Response.
            const bool redirect =
                request.follow_redirects && location && is_followed_redirect(answer.status);
            const Framing framing = framing_of(answer);
            std::optional<std::uint16_t> status;
            // A redirect's status isn't that of the final answer, so a failure while reading past
            // it reports none.
            if (!redirect) status = answer.status;
            if (framing.bad) {
                malformed(error);
                outcome.failed = failure(Io::Failed, error, "", status);
                return;
            }
            Sink sink;
            if (redirect) {
                // Copied, and set before the body is read, so that the early return below still
                // leads to the next hop.
                outcome.location = *location;
                sink.limit = kMaxSkipped;
            } else {
                sink.into = &outcome.body;
                sink.limit = request.max_body;
            }
            bool whole = true;
            // An announced length over the limit is refused without reading any of the body.
            if (framing.length && sink.limit && *framing.length > *sink.limit) {
                sink.over = true;
                io = Io::Failed;
            } else if (framing.chunked) {
                io = read_chunked(reader, sink, error);
            } else {
                io = read_exact(reader, framing.length, sink, error);
                // A body that ended by closing leaves no connection to keep.
                whole = framing.length.has_value();
            }
            if (io != Io::Done && redirect && sink.over) {
                // Too long to read past: the redirect is followed all the same, on another
                // connection.
                return;
            }
            if (io != Io::Done) {
                if (sink.over) {
                    error = "the answer is longer than " + std::to_string(*sink.limit) + " bytes";
                    io = Io::Failed;
                }
                outcome.failed = failure(
                    io, error, "the connection closed before the whole answer arrived", status);
                if (sink.over) {
                    outcome.failed->over_max_body = true;
                    // `answer` refers to this same head, so its headers are gone from here on.
                    outcome.failed->headers = std::move(outcome.head.headers);
                }
                return;
            }
            const std::string* connection_header = find_header(answer.headers, "connection");
            // Kept only if the next answer would start at a clean boundary: the body had an end of
            // its own, no stray bytes are left, and the protocol hasn't changed.
            const bool keep = whole && reader.drained() && answer.status != 101 &&
                              (answer.http10 ? lists(connection_header, "keep-alive")
                                             : !lists(connection_header, "close"));
            // The earlier returns don't come here, so their connection is closed when its pointer
            // goes out of scope.
            if (keep) give_back(std::move(connection), origin);
            return;
        }
    }

    std::unique_ptr<Connection> borrow(const std::string& origin) {
        for (;;) {
            // Declared outside the locked block, so that testing a connection and closing a dead
            // one don't hold up other threads.
            std::unique_ptr<Connection> connection;
            {
                std::lock_guard guard(mutex_);
                // The most recently used connection of that origin is the least likely closed.
                const auto it = std::find_if(idle_.rbegin(), idle_.rend(), [&](const Idle& idle) {
                    return idle.origin == origin;
                });
                if (it == idle_.rend()) return nullptr;
                connection = std::move(it->connection);
                // A reverse iterator's base is the element after it. For a match at index 1,
                // it.base() is index 2 and std::next(it).base() is index 1, the one to erase.
                idle_.erase(std::next(it).base());
            }
            if (connection->reusable()) return connection;
        }
    }

    void give_back(std::unique_ptr<Connection> connection, const std::string& origin) {
        // Declared before the guard and so destroyed after it: the connection is closed once the
        // mutex is free.
        std::unique_ptr<Connection> dropped;
        std::lock_guard guard(mutex_);
        const auto same_host = static_cast<std::size_t>(std::count_if(
            idle_.begin(), idle_.end(), [&](const Idle& idle) { return idle.origin == origin; }));
        // At the limit for its origin the returning connection itself is dropped. The test for a
        // max_idle of 0 also keeps front() below from being called on an empty list.
        if (same_host >= settings_.max_idle_per_host || settings_.max_idle == 0) {
            dropped = std::move(connection);
            return;
        }
        // The front was returned longest ago and makes room whatever its origin. With 32 entries
        // and a limit of 32, one goes and one comes.
        if (idle_.size() >= settings_.max_idle) {
            dropped = std::move(idle_.front().connection);
            idle_.pop_front();
        }
        idle_.push_back({std::move(connection), origin});
    }

    Settings settings_;
    detail::Proxies proxies_;
    mutable std::mutex mutex_;
    // In order of return, the latest at the back: borrow searches from the back and give_back
    // evicts at the front. Touched only under mutex_.
    std::deque<Idle> idle_;
};

std::optional<std::string> Response::header(std::string_view name) const {
    // Only the wanted name needs lowering; read_head has already stored the others in lower case.
    const std::string wanted = detail::ascii_lower(name);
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
    // A URL that has a query already is continued: "/s?a=1" with the pair q, "x y" becomes
    // "/s?a=1&q=x%20y".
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
