// From the CommonMark parser's events to the block model. The parser reports a few things in
// its own way; each is turned into what the model expects here:
// - a table head holds a row of its own: the head makes no row, only its row does;
// - alignment comes per cell and only a column count at the table's start: the header cells
//   fill one alignment per column;
// - entities and numeric references come raw: they are decoded (an unknown name stays as
//   written), in text and in link destinations alike;
// - a NUL character comes as an event of its own, in some places along with the raw byte:
//   each becomes one U+FFFD;
// - the text is handed over with a NUL after it, which the parser needs (below).
#include <md4c.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "api/white_space.h"
#include "markdown/entities.h"
#include "markdown/model.h"

namespace markdown {

void Inline::append(std::string_view piece, Marks marks) {
    const std::size_t start = text.size();
    text.append(piece);
    spans.push_back({start, text.size(), marks});
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Frame {
    enum class Kind { Root, Quote, List, Item };
    Kind kind = Kind::Root;
    BlockList blocks;                    // root, quote and item
    std::optional<std::uint64_t> start;  // list
    std::vector<BlockList> items;        // list
};

struct OpenCode {
    std::optional<std::string> language;
    std::string text;
};

struct OpenTable {
    std::vector<Align> alignments;
    std::vector<std::vector<Inline>> rows;
};

// The text of an attribute, its entities decoded.
std::string attribute_text(const MD_ATTRIBUTE& attribute) {
    std::string out;
    if (!attribute.text || attribute.size == 0) return out;
    const std::string_view all(attribute.text, attribute.size);
    for (std::size_t i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const std::size_t from = attribute.substr_offsets[i];
        const std::size_t to = attribute.substr_offsets[i + 1];
        const std::string_view piece = all.substr(from, to - from);
        switch (attribute.substr_types[i]) {
            case MD_TEXT_ENTITY:
                if (auto decoded = decode_entity(piece)) {
                    out += *decoded;
                } else {
                    out += piece;
                }
                break;
            case MD_TEXT_NULLCHAR:
                out += kReplacement;
                break;
            default:
                out += piece;
                break;
        }
    }
    return out;
}

// Only Unicode white space, or nothing at all. Most runs start with a printable ASCII byte.
bool blank(std::string_view text) {
    if (!text.empty() && text.front() > ' ' && text.front() < 0x7F) return false;
    return api::trim_white(text).empty();
}

bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The first word of a fence's info string, when it looks like a language name.
std::optional<std::string> language_word(std::string_view info) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t start = 0;
    while (start < info.size() && space(info[start])) ++start;
    std::size_t end = start;
    while (end < info.size() && !space(info[end])) ++end;
    const std::string_view word = info.substr(start, end - start);
    if (word.empty() || word.size() > 24 || !ascii_alnum(word.front())) return std::nullopt;
    for (char c : word) {
        if (!ascii_alnum(c) && c != '#' && c != '+' && c != '-' && c != '.' && c != '_')
            return std::nullopt;
    }
    return std::string(word);
}

// The run of text being read. Its buffers are kept from run to run, and a finished run is
// copied out at its exact size: fewer allocations than growing each run's own.
struct Current {
    bool open = false;
    Inline run;

    void start() {
        open = true;
        run.text.clear();
        run.spans.clear();
        run.links.clear();
    }
    std::optional<Inline> take() {
        if (!open) return std::nullopt;
        open = false;
        return Inline{run.text, run.spans, run.links};
    }
};

class Parser {
public:
    // The text must be followed by a NUL in memory: the parser may read past the given length
    // while it looks for a link's closing parenthesis (a streamed reply cut inside a link),
    // and the NUL stops it.
    BlockList run(std::string_view text) {
        frames_.push_back(Frame{});
        // A reply has a block every few hundred bytes: room for them up front spares regrowing
        // the list of a long one.
        frames_.back().blocks.reserve(text.size() / 256);
        MD_PARSER parser{};
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
        parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* self) {
            return static_cast<Parser*>(self)->enter_block(t, d);
        };
        parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* self) {
            return static_cast<Parser*>(self)->leave_block(t, d);
        };
        parser.enter_span = [](MD_SPANTYPE t, void* d, void* self) {
            return static_cast<Parser*>(self)->enter_span(t, d);
        };
        parser.leave_span = [](MD_SPANTYPE t, void* d, void* self) {
            return static_cast<Parser*>(self)->leave_span(t, d);
        };
        parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* self) {
            return static_cast<Parser*>(self)->on_text(t, std::string_view(s, n));
        };
        md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, this);
        return finish();
    }

private:
    int enter_block(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
            case MD_BLOCK_P:
                flush();
                current_.start();
                break;
            case MD_BLOCK_H: {
                flush();
                const unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
                heading_ = true;
                level_ = static_cast<std::uint8_t>(std::min(level, 3u));
                current_.start();
                break;
            }
            case MD_BLOCK_QUOTE:
                flush();
                frames_.push_back(Frame{.kind = Frame::Kind::Quote});
                break;
            case MD_BLOCK_UL:
                flush();
                frames_.push_back(Frame{.kind = Frame::Kind::List});
                break;
            case MD_BLOCK_OL:
                flush();
                frames_.push_back(Frame{.kind = Frame::Kind::List,
                                        .start = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
                break;
            case MD_BLOCK_LI:
                flush();
                frames_.push_back(Frame{.kind = Frame::Kind::Item});
                break;
            case MD_BLOCK_HR:
                flush();
                container().push_back(Block{Rule{}});
                break;
            case MD_BLOCK_CODE: {
                flush();
                const auto* code = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
                OpenCode open;
                if (code->fence_char != 0)
                    open.language = language_word(attribute_text(code->info));
                code_ = std::move(open);
                break;
            }
            case MD_BLOCK_TABLE: {
                flush();
                const unsigned columns = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
                table_ = OpenTable{std::vector<Align>(columns, Align::None), {}};
                break;
            }
            case MD_BLOCK_TR:
                if (table_) table_->rows.emplace_back();
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                if (type == MD_BLOCK_TH && table_ && table_->rows.size() == 1) {
                    const std::size_t column = table_->rows.back().size();
                    if (column < table_->alignments.size())
                        table_->alignments[column] =
                            align_of(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align);
                }
                current_.start();
                break;
            case MD_BLOCK_HTML:
                html_block_ = true;
                break;
            default:  // the document, a table's head and body
                break;
        }
        return 0;
    }

    int leave_block(MD_BLOCKTYPE type, void*) {
        switch (type) {
            case MD_BLOCK_P:
            case MD_BLOCK_H:
                flush();
                break;
            case MD_BLOCK_QUOTE:
                flush();
                close(Frame::Kind::Quote);
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                flush();
                close(Frame::Kind::List);
                break;
            case MD_BLOCK_LI: {
                flush();
                Frame item = pop();
                if (item.kind == Frame::Kind::Item && frames_.back().kind == Frame::Kind::List)
                    frames_.back().items.push_back(std::move(item.blocks));
                break;
            }
            case MD_BLOCK_CODE:
                if (code_) {
                    OpenCode code = std::move(*code_);
                    code_.reset();
                    if (!code.text.empty() && code.text.back() == '\n') code.text.pop_back();
                    container().push_back(
                        Block{Code{std::move(code.text), std::move(code.language)}});
                }
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD: {
                std::optional<Inline> cell = current_.take();
                if (cell && table_ && !table_->rows.empty())
                    table_->rows.back().push_back(std::move(*cell));
                break;
            }
            case MD_BLOCK_TABLE:
                if (table_) {
                    OpenTable table = std::move(*table_);
                    table_.reset();
                    container().push_back(
                        Block{Table{std::move(table.alignments), std::move(table.rows)}});
                }
                break;
            case MD_BLOCK_HTML:
                html_block_ = false;
                break;
            default:
                break;
        }
        return 0;
    }

    int enter_span(MD_SPANTYPE type, void* detail) {
        switch (type) {
            case MD_SPAN_EM:
                saved_.push_back(marks_);
                marks_.italic = true;
                break;
            case MD_SPAN_STRONG:
                saved_.push_back(marks_);
                marks_.bold = true;
                break;
            case MD_SPAN_DEL:
                saved_.push_back(marks_);
                marks_.strike = true;
                break;
            case MD_SPAN_A:
                links_.emplace_back(current_.open ? current_.run.text.size() : 0,
                                    attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href));
                marks_.link = true;
                break;
            case MD_SPAN_CODE:
                ++code_spans_;
                break;
            default:  // images: their alt text comes as ordinary text
                break;
        }
        return 0;
    }

    int leave_span(MD_SPANTYPE type, void*) {
        switch (type) {
            case MD_SPAN_EM:
            case MD_SPAN_STRONG:
            case MD_SPAN_DEL:
                if (saved_.empty()) {
                    marks_ = Marks{};
                } else {
                    marks_ = saved_.back();
                    saved_.pop_back();
                }
                break;
            case MD_SPAN_A:
                if (!links_.empty()) {
                    auto [start, url] = std::move(links_.back());
                    links_.pop_back();
                    if (current_.open && current_.run.text.size() > start)
                        current_.run.links.push_back(
                            {start, current_.run.text.size(), std::move(url)});
                }
                marks_.link = false;
                break;
            case MD_SPAN_CODE:
                if (code_spans_ > 0) --code_spans_;
                break;
            default:
                break;
        }
        return 0;
    }

    int on_text(MD_TEXTTYPE type, std::string_view text) {
        // In code and HTML blocks the text after a NUL event starts with that NUL again, and
        // code spans carry theirs raw: NUL bytes in text become U+FFFD, and in those blocks
        // the event itself is left out.
        if (type == MD_TEXT_NULLCHAR && (code_ || html_block_)) return 0;
        std::string cleaned;
        if (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr) {
            for (char c : text) {
                if (c == '\0') {
                    cleaned += kReplacement;
                } else {
                    cleaned += c;
                }
            }
            text = cleaned;
        }
        if (code_) {
            code_->text += text;
            return 0;
        }
        switch (type) {
            case MD_TEXT_NULLCHAR:
                append(kReplacement);
                break;
            case MD_TEXT_BR:
                append("\n");
                break;
            case MD_TEXT_SOFTBR:
                append(" ");
                break;
            case MD_TEXT_ENTITY:
                if (auto decoded = decode_entity(text)) {
                    append(*decoded);
                } else {
                    append(text);
                }
                break;
            default:  // normal text, code, and HTML as literal text
                append(text);
                break;
        }
        return 0;
    }

    void append(std::string_view piece) {
        if (!current_.open) current_.start();
        Marks marks = marks_;
        if (code_spans_ > 0) marks.code = true;
        current_.run.append(piece, marks);
    }

    static Align align_of(MD_ALIGN align) {
        switch (align) {
            case MD_ALIGN_LEFT:
                return Align::Left;
            case MD_ALIGN_CENTER:
                return Align::Center;
            case MD_ALIGN_RIGHT:
                return Align::Right;
            default:
                return Align::None;
        }
    }

    // The block list new blocks go to: a list's last item (made when it has none yet).
    BlockList& container() { return container_of(frames_.back()); }
    static BlockList& container_of(Frame& frame) {
        if (frame.kind != Frame::Kind::List) return frame.blocks;
        if (frame.items.empty()) frame.items.emplace_back();
        return frame.items.back();
    }

    // Ends the current run of text as a paragraph or heading.
    void flush() {
        const bool heading = std::exchange(heading_, false);
        if (!current_.open) return;
        if (blank(current_.run.text)) {
            current_.open = false;
            return;
        }
        std::optional<Inline> text = current_.take();
        if (heading) {
            container().push_back(Block{Heading{std::move(*text), level_}});
        } else {
            container().push_back(Block{Paragraph{std::move(*text)}});
        }
    }

    Frame pop() {
        // The root stays: an end that finds it has nothing to close.
        if (frames_.size() <= 1) return Frame{.kind = Frame::Kind::Root};
        Frame top = std::move(frames_.back());
        frames_.pop_back();
        return top;
    }

    void close(Frame::Kind kind) {
        Frame top = pop();
        if (top.kind != kind) return;
        fold(std::move(top));
    }

    // Puts a finished frame into the container below it.
    void fold(Frame frame) {
        BlockList& into = container();
        switch (frame.kind) {
            case Frame::Kind::Quote:
                into.push_back(Block{Quote{std::move(frame.blocks)}});
                break;
            case Frame::Kind::List:
                into.push_back(Block{List{frame.start, std::move(frame.items)}});
                break;
            default:
                for (Block& b : frame.blocks) into.push_back(std::move(b));
                break;
        }
    }

    BlockList finish() {
        flush();
        while (frames_.size() > 1) fold(pop());
        if (frames_.empty() || frames_.front().kind != Frame::Kind::Root) return {};
        return std::move(frames_.front().blocks);
    }

    std::vector<Frame> frames_;
    Current current_;
    bool heading_ = false;
    std::uint8_t level_ = 1;
    Marks marks_;
    std::vector<Marks> saved_;
    std::vector<std::pair<std::size_t, std::string>> links_;
    int code_spans_ = 0;
    bool html_block_ = false;
    std::optional<OpenCode> code_;
    std::optional<OpenTable> table_;
};

}  // namespace

BlockList parse(std::string_view text) { return Parser().run(std::string(text)); }
BlockList parse(const std::string& text) { return Parser().run(text); }
BlockList parse(const char* text) { return Parser().run(text); }

}  // namespace markdown
