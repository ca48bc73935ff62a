/*
 * Opens one TCP connection, plain or with TLS, and reads and writes it on a non-blocking socket
 * with a deadline. Connection::open looks the host up, tries its addresses in turn, asks a proxy
 * for a tunnel when TLS must pass through one, and then makes the handshake. read and write try
 * the operation first and poll only when it can't go on, and both report how it ended as an Io
 * value. QuietPipe surrounds the TLS handshake, reads and writes, and tls_wait turns their results
 * into a wait or an ending.
 */
#include "platform/http/connection.h"

#include "platform/http/tls.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::http::detail {

namespace {

// The most one address may take while another is left to try.
constexpr auto kPerAddress = std::chrono::seconds(2);

// Rounded up, so that 0.4 ms left waits 1 ms and isn't taken for a time-out. Never negative, since
// poll would take that as waiting without end.
int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

Io wait_for(int fd, short events, Clock::time_point deadline, std::string& error) {
    for (;;) {
        // Worked out anew on each turn, so that signals interrupting poll don't lengthen the wait.
        const int left = ms_until(deadline);
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left);
        // Errors and hang-ups count as ready too: Done means that the caller should try its
        // operation again, and that call then reports what is wrong.
        if (n > 0) return Io::Done;
        if (n == 0) return Io::TimedOut;
        if (errno != EINTR) {
            error = std::string("waiting on the connection failed: ") + std::strerror(errno);
            return Io::Failed;
        }
    }
}

struct Addresses {
    addrinfo* list = nullptr;
    ~Addresses() {
        if (list) ::freeaddrinfo(list);
    }
};

// A lookup that may outlive the request that gave up on it.
struct Lookup {
    // Guards the fields below, which the lookup thread writes and the waiting request reads.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int code = 0;
    addrinfo* list = nullptr;
    // Runs when the last of the two holders, thread and request, lets go, and frees a list that
    // came too late to be used.
    ~Lookup() {
        if (list) ::freeaddrinfo(list);
    }
};

// Name lookups can't be given a deadline, so a name is looked up on a thread of its own; an
// address is read at once.
bool look_up(const std::string& host, std::uint16_t at, Clock::time_point deadline, Addresses& into,
             bool& timed_out, std::string& error) {
    const std::string port = std::to_string(at);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &into.list) == 0) return true;
    // A failed getaddrinfo doesn't promise to leave the pointer null, and ~Addresses frees
    // whatever isn't.
    into.list = nullptr;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    auto lookup = std::make_shared<Lookup>();
    try {
        // Everything is captured by value: the thread may still run after this function has
        // returned, when references to its arguments would dangle.
        std::thread([lookup, host, port, hints] {
            addrinfo* list = nullptr;
            const int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
            // Locked only after the lookup, because the request needs the mutex to wake from its
            // wait and give up on time.
            std::lock_guard guard(lookup->mutex);
            lookup->code = code;
            lookup->list = code == 0 ? list : nullptr;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so the name is looked up on this one, where the deadline
        // doesn't apply.
        const int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &into.list);
        if (code == 0) return true;
        into.list = nullptr;
        error = "couldn't resolve host " + host + ": " + ::gai_strerror(code);
        return false;
    }
    std::unique_lock guard(lookup->mutex);
    // The predicate covers a lookup that finished before the wait began, as well as wake-ups
    // without a cause.
    if (!lookup->done.wait_until(guard, deadline, [&] { return lookup->finished; })) {
        timed_out = true;
        error = "looking up " + host + " took too long";
        return false;
    }
    if (lookup->code != 0) {
        error = "couldn't resolve host " + host + ": " + ::gai_strerror(lookup->code);
        return false;
    }
    // Ownership moves to `into`; if the pointer stayed in `lookup`, the list would be freed twice.
    into.list = std::exchange(lookup->list, nullptr);
    return true;
}

// One address, connected by the deadline: the socket, or -1.
int connect_to(const addrinfo& address, Clock::time_point deadline, bool& timed_out,
               std::string& error) {
    // Non-blocking, so that connect returns at once and the deadline can be kept by polling.
    // Close-on-exec keeps the socket out of programs this process starts.
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        error = std::string("couldn't open a socket: ") + std::strerror(errno);
        return -1;
    }
    const int yes = 1;
    // Requests go out in two writes (head, then body): don't hold the second back.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    int code = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        code = errno;
        if (code == EINPROGRESS) {
            // In progress isn't a failure; the outcome is fetched once the wait is over.
            code = 0;
            const Io waited = wait_for(fd, POLLOUT, deadline, error);
            if (waited == Io::TimedOut) timed_out = true;
            if (waited != Io::Done) {
                ::close(fd);
                return -1;
            }
            // Writable says only that the attempt has ended. SO_ERROR says how: 0 is connected,
            // anything else is an errno value and fails below like an immediate error.
            socklen_t size = sizeof(code);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size);
        }
    }
    if (code != 0) {
        error = std::strerror(code);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool is_address(const std::string& host) {
    // An IPv6 address is the larger of the two kinds, so the buffer fits both; the parsed bytes
    // aren't used.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A write to a connection the peer has closed raises SIGPIPE, which would end the program. The
// TLS library writes to the socket itself, so the signal is held back on this thread meanwhile,
// and taken if it came.
class QuietPipe {
public:
    QuietPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending already came from elsewhere, and the destructor must leave it for its
        // owner.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~QuietPipe() {
        if (!was_pending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                // A zero time-out takes the waiting signal without blocking.
                const timespec now{};
                sigtimedwait(&pipe_, nullptr, &now);
            }
        }
        // Has to come last: unblocking while the signal is still pending would deliver it.
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t pipe_{};
    sigset_t before_{};
    bool was_pending_ = false;
};

std::string tls_reason(const Tls& tls) {
    std::string reason;
    // Empties the library's error queue, so that nothing of this failure is left to be read later.
    while (const unsigned long code = tls.err_get()) {
        char text[256];
        tls.err_string(code, text, sizeof(text));
        reason = text;  // the last one is the nearest to the failure
    }
    return reason.empty() ? "the connection failed" : reason;
}

}  // namespace

// Gives null with the reason in `error`. `timed_out` must come in as false, since the loop over
// the addresses stops as soon as it is set.
std::unique_ptr<Connection> Connection::open(const Url& url, const Proxy* proxy,
                                             Clock::time_point ready_by, bool& timed_out,
                                             std::string& error) {
    const Tls* tls = nullptr;
    // Asked for first, so that a TLS library that can't be used is reported before any lookup or
    // connection.
    if (url.tls() && !(tls = detail::tls(error))) return nullptr;
    // With a proxy only the proxy's name is looked up here; the origin's name is sent to it in the
    // request.
    const std::string& host = proxy ? proxy->host : url.host;
    const std::uint16_t port = proxy ? proxy->port : url.port;
    Addresses addresses;
    if (!look_up(host, port, ready_by, addresses, timed_out, error)) return nullptr;
    int fd = -1;
    std::string why = "no address";
    for (const addrinfo* a = addresses.list; a && fd < 0 && !timed_out; a = a->ai_next) {
        // An address that never answers (a network that drops its packets, often IPv6) leaves
        // time for the next one; the last has all that is left.
        const Clock::time_point by =
            a->ai_next ? std::min(ready_by, Clock::now() + kPerAddress) : ready_by;
        // Kept apart from `timed_out`, because one silent address doesn't end the search. With 10
        // seconds in all and two addresses, the first gives up after 2 and the second has the
        // remaining 8.
        bool late = false;
        fd = connect_to(*a, by, late, why);
        if (late) {
            timed_out = Clock::now() >= ready_by;
            why = "no answer in time";
        }
    }
    if (fd < 0) {
        error = std::string("couldn't connect to ") + (proxy ? "the proxy " : "") + host +
                " port " + std::to_string(port) + (timed_out ? " in time" : ": " + why);
        return nullptr;
    }
    // Owns the socket from here on, so each return of null below closes it.
    std::unique_ptr<Connection> connection(new Connection(fd, nullptr, nullptr));
    // A plain request is finished here even with a proxy: it is forwarded, not tunnelled.
    if (!tls) return connection;
    if (proxy && !connection->tunnel(url, *proxy, ready_by, timed_out, error)) return nullptr;

    SSL* ssl = tls->ssl_new(tls->context);
    if (!ssl) {
        error = "couldn't start TLS";
        return nullptr;
    }
    // Set together with tls_, which the destructor uses whenever ssl_ isn't null.
    connection->ssl_ = ssl;
    connection->tls_ = tls;
    tls->set_fd(ssl, fd);
    // The name the certificate must carry; a server name for the handshake only when it is one.
    tls->set1_host(ssl, url.host.c_str());
    if (!is_address(url.host)) {
        tls->ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                  const_cast<char*>(url.host.c_str()));
    }
    // The protocol name is preceded by its length, 8. sizeof also counts the closing zero of the
    // literal, so one is taken off and 9 bytes are passed.
    static constexpr unsigned char kAlpn[] = "\x08http/1.1";
    tls->set_alpn_protos(ssl, kAlpn, sizeof(kAlpn) - 1);
    for (;;) {
        // The error queue belongs to the thread and outlives a call; old entries would make
        // get_error misjudge this one.
        tls->err_clear();
        int result;
        {
            const QuietPipe quiet;
            result = tls->connect(ssl);
        }
        if (result == 1) return connection;
        // A refused certificate shows up as a general handshake failure, so the verification
        // result is fetched as well and goes before the other reasons.
        const long verified = tls->get_verify_result(ssl);
        std::string reason;
        const Io io = connection->tls_wait(result, ready_by, reason);
        // The library only wanted the socket to be ready; the handshake goes on with the same
        // call.
        if (io == Io::Done) continue;
        if (verified != X509_V_OK) {
            error = "the certificate of " + url.host +
                    " isn't trusted: " + tls->verify_error_string(verified);
        } else if (io == Io::TimedOut) {
            timed_out = true;
            error = "the TLS handshake with " + url.host + " took too long";
        } else {
            error = "the TLS handshake with " + url.host + " failed: " +
                    (io == Io::Closed ? std::string("the server closed the connection") : reason);
        }
        return nullptr;
    }
}

// Asks the proxy for a tunnel to the origin; what the proxy says back is read a byte at a time,
// so that nothing of the origin's TLS is taken with it.
bool Connection::tunnel(const Url& url, const Proxy& proxy, Clock::time_point ready_by,
                        bool& timed_out, std::string& error) {
    // A colon in the host marks an IPv6 address, which is put in brackets so that its colons can't
    // be confused with the one before the port.
    const std::string target =
        (url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host) + ":" +
        std::to_string(url.port);
    std::string ask = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!proxy.authorization.empty()) ask += "Proxy-Authorization: " + proxy.authorization + "\r\n";
    ask += "\r\n";
    std::string why;
    Io io = write(ask, ready_by, why);
    std::string head;
    // The head ends at an empty line, with or without carriage returns. Reading further would wait
    // for bytes the proxy doesn't send before the handshake.
    while (io == Io::Done && !head.ends_with("\r\n\r\n") && !head.ends_with("\n\n")) {
        if (head.size() > 64 * 1024) {
            error = "the proxy's answer to the tunnel request is too long";
            return false;
        }
        char c = 0;
        std::size_t got = 0;
        io = read(&c, 1, got, ready_by, why);
        if (io == Io::Done) head.push_back(c);
    }
    if (io != Io::Done) {
        timed_out = io == Io::TimedOut;
        error = "the proxy " + proxy.key() + " didn't open a tunnel to " + target + ": " +
                (io == Io::TimedOut ? std::string("no answer in time")
                 : io == Io::Closed ? std::string("it closed the connection")
                                    : why);
        return false;
    }
    // "HTTP/1.x NNN reason"
    const bool well_formed = head.size() >= 12 && head.starts_with("HTTP/1.") && head[8] == ' ' &&
                             std::isdigit(static_cast<unsigned char>(head[9])) &&
                             std::isdigit(static_cast<unsigned char>(head[10])) &&
                             std::isdigit(static_cast<unsigned char>(head[11]));
    if (!well_formed) {
        error = "the proxy " + proxy.key() + " gave a malformed answer to the tunnel request";
        return false;
    }
    // Any 2xx status opens the tunnel. The three digits are at 9 to 11, which well_formed has
    // checked.
    if (head[9] != '2') {
        error = "the proxy " + proxy.key() + " refused a tunnel to " + target + " with status " +
                head.substr(9, 3);
        return false;
    }
    return true;
}

Connection::~Connection() {
    // The TLS session uses the socket, so it is freed before the socket is closed.
    if (ssl_) tls_->ssl_free(ssl_);
    ::close(fd_);
}

// Explains a TLS call that didn't succeed. Done means that the socket is ready and the caller must
// repeat the call.
Io Connection::tls_wait(int result, Clock::time_point deadline, std::string& error) {
    const int code = tls_->get_error(ssl_, result);
    // The library names the direction: a TLS read may have to write first, and a write may have to
    // read.
    if (code == SSL_ERROR_WANT_READ) return wait_for(fd_, POLLIN, deadline, error);
    if (code == SSL_ERROR_WANT_WRITE) return wait_for(fd_, POLLOUT, deadline, error);
    if (code == SSL_ERROR_ZERO_RETURN) return Io::Closed;
    // No errno with this code means that the peer dropped the connection without ending the TLS
    // session.
    if (code == SSL_ERROR_SYSCALL && errno == 0) return Io::Closed;
    error = code == SSL_ERROR_SYSCALL ? std::strerror(errno) : tls_reason(*tls_);
    return Io::Failed;
}

// Done means that all of `data` was handed over. After any other result part of it may already
// have gone out.
Io Connection::write(std::string_view data, Clock::time_point deadline, std::string& error) {
    while (!data.empty()) {
        if (ssl_) {
            tls_->err_clear();
            int n;
            {
                const QuietPipe quiet;
                // Cleared so that tls_wait doesn't take an older error for the cause of this one.
                errno = 0;
                // The library takes the length as an int, so at most 1 MiB goes per call and the
                // loop sends the rest.
                n = tls_->write(ssl_, data.data(),
                                static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
            }
            if (n > 0) {
                data.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            // `data` hasn't moved, so the repeated call passes the same bytes and length, as
            // OpenSSL requires of an interrupted write.
            const Io io = tls_wait(n, deadline, error);
            if (io != Io::Done) return io;
            continue;
        }
        // MSG_NOSIGNAL does for a plain socket what QuietPipe does around the TLS calls.
        const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const Io io = wait_for(fd_, POLLOUT, deadline, error); io != Io::Done) return io;
        } else if (errno == EPIPE || errno == ECONNRESET) {
            // Reported as Closed rather than Failed, so that the caller can word it as the peer's
            // closing.
            return Io::Closed;
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            return Io::Failed;
        }
    }
    return Io::Done;
}

// Done comes with at least one byte and at most `size`; with any other result `got` is 0.
Io Connection::read(char* into, std::size_t size, std::size_t& got, Clock::time_point deadline,
                    std::string& error) {
    got = 0;
    for (;;) {
        if (ssl_) {
            tls_->err_clear();
            int n;
            {
                const QuietPipe quiet;
                errno = 0;
                // Tried before any wait: the library may hold decrypted bytes already, for which
                // the socket would never become readable.
                n = tls_->read(ssl_, into, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
            }
            if (n > 0) {
                got = static_cast<std::size_t>(n);
                return Io::Done;
            }
            const Io io = tls_wait(n, deadline, error);
            if (io != Io::Done) return io;
            continue;
        }
        const ssize_t n = ::recv(fd_, into, size, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Io::Done;
        }
        // Zero is looked at first because recv sets errno only on failure. A reset counts as
        // closing too.
        if (n == 0 || errno == ECONNRESET) return Io::Closed;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const Io io = wait_for(fd_, POLLIN, deadline, error); io != Io::Done) return io;
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            return Io::Failed;
        }
    }
}

// A zero time-out makes this a test that doesn't wait. An error from poll also makes the
// connection unusable, since only 0 passes.
bool Connection::reusable() {
    pollfd p{fd_, POLLIN, 0};
    // Readable while idle means closed, or bytes no request asked for: either way not reusable.
    return ::poll(&p, 1, 0) == 0;
}

}  // namespace platform::http::detail
