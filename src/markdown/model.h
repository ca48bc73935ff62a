#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The program's own model of a Markdown text: what the renderer draws, and all it sees.
namespace markdown {

struct Marks {
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strike = false;
    bool link = false;
    bool operator==(const Marks&) const = default;
};

// A run of styled text. Every piece appended gets a span, so the spans cover the text
// contiguously and in order; links record the byte ranges of link texts that are not empty.
struct Inline {
    struct Span {
        std::size_t start = 0, end = 0;
        Marks marks;
        bool operator==(const Span&) const = default;
    };
    struct Link {
        std::size_t start = 0, end = 0;
        std::string url;
        bool operator==(const Link&) const = default;
    };
    std::string text;
    std::vector<Span> spans;
    std::vector<Link> links;

    // Appends a piece in these marks.
    void append(std::string_view piece, Marks marks);
    bool operator==(const Inline&) const = default;
};

enum class Align : std::uint8_t { None, Left, Center, Right };

struct Block;
using BlockList = std::vector<Block>;

struct Paragraph {
    Inline text;
    bool operator==(const Paragraph&) const = default;
};
struct Heading {
    Inline text;
    std::uint8_t level = 1;  // 1, 2 or 3
    bool operator==(const Heading&) const = default;
};
struct Code {
    std::string text;
    std::optional<std::string> language;
    bool operator==(const Code&) const = default;
};
struct Quote {
    BlockList blocks;
    bool operator==(const Quote&) const;
};
struct List {
    std::optional<std::uint64_t> start;  // present exactly for ordered lists
    std::vector<BlockList> items;
    bool operator==(const List&) const;
};
struct Rule {
    bool operator==(const Rule&) const = default;
};
struct Table {
    std::vector<Align> alignments;          // one per column
    std::vector<std::vector<Inline>> rows;  // row 0 is the header
    bool operator==(const Table&) const = default;
};

struct Block {
    std::variant<Paragraph, Heading, Code, Quote, List, Rule, Table> kind;
    bool operator==(const Block&) const = default;
};

inline bool Quote::operator==(const Quote& other) const { return blocks == other.blocks; }
inline bool List::operator==(const List& other) const {
    return start == other.start && items == other.items;
}

// The blocks of a text. Parsing cannot fail: any text gives a list, perhaps empty.
BlockList parse(std::string_view text);
// The same without a copy of the text, which the parser needs to find a NUL after.
BlockList parse(const std::string& text);
BlockList parse(const char* text);

}  // namespace markdown
