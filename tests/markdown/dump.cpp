/*
 * Writes parsed markdown as one line of text, so a test can compare a whole tree with a string.
 * The block version picks a form by the kind each block holds and recurses for quotes and list
 * items; paragraphs, headings and table cells go to the version for runs. Code text goes straight
 * to the escaping step, since it is a plain string without marks.
 */
#include "markdown/dump.h"

namespace markdown_test {

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string letters(const markdown::Marks& m) {
    std::string out;
    if (m.bold) out += 'b';
    if (m.italic) out += 'i';
    if (m.code) out += 'c';
    if (m.strike) out += 's';
    if (m.link) out += 'l';
    return out;
}

// The separator goes by index and not by whether out is empty, so an empty first item still shows:
// an empty item and P(b) give " | P(b)".
std::string items(const std::vector<markdown::BlockList>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += " | ";
        out += dump(list[i]);
    }
    return out;
}

}  // namespace

std::string dump(const markdown::Inline& run) {
    std::string out;
    std::size_t i = 0;
    while (i < run.spans.size()) {
        const markdown::Marks marks = run.spans[i].marks;
        const std::size_t start = run.spans[i].start;
        std::size_t end = run.spans[i].end;
        // Joins neighbours of equal marks: bold 0-4 and bold 4-6 become one piece 0-6. The slice
        // runs from the first start to the last end, so neighbouring spans have to touch.
        while (i + 1 < run.spans.size() && run.spans[i + 1].marks == marks)
            end = run.spans[++i].end;
        ++i;
        const std::string text = escaped(std::string_view(run.text).substr(start, end - start));
        const std::string m = letters(marks);
        out += m.empty() ? text : "<" + m + ":" + text + ">";
    }
    for (const auto& link : run.links) {
        out += " @" + std::to_string(link.start) + "-" + std::to_string(link.end) + "=" + link.url;
    }
    return out;
}

std::string dump(const markdown::BlockList& blocks) {
    std::string out;
    for (const markdown::Block& block : blocks) {
        if (!out.empty()) out += ' ';
        if (const auto* p = std::get_if<markdown::Paragraph>(&block.kind)) {
            out += "P(" + dump(p->text) + ")";
        } else if (const auto* h = std::get_if<markdown::Heading>(&block.kind)) {
            out += "H" + std::to_string(h->level) + "(" + dump(h->text) + ")";
        } else if (const auto* c = std::get_if<markdown::Code>(&block.kind)) {
            out += "Code[" + c->language.value_or("") + "](" + escaped(c->text) + ")";
        } else if (const auto* q = std::get_if<markdown::Quote>(&block.kind)) {
            out += "Quote{" + dump(q->blocks) + "}";
        } else if (const auto* l = std::get_if<markdown::List>(&block.kind)) {
            // Tests whether a start is present, not its value, so a list from 0 reads List0 and
            // one without a start reads List.
            out +=
                "List" + (l->start ? std::to_string(*l->start) : "") + "{" + items(l->items) + "}";
        } else if (std::holds_alternative<markdown::Rule>(block.kind)) {
            out += "Rule";
        } else if (const auto* t = std::get_if<markdown::Table>(&block.kind)) {
            out += "Table[";
            // The enum value is the index into this string, so the values must run from 0 to 3 in
            // the order of these letters.
            for (markdown::Align a : t->alignments) out += "-LCR"[static_cast<int>(a)];
            out += "]{";
            for (std::size_t r = 0; r < t->rows.size(); ++r) {
                if (r > 0) out += ";";
                for (std::size_t c = 0; c < t->rows[r].size(); ++c) {
                    if (c > 0) out += ",";
                    out += dump(t->rows[r][c]);
                }
            }
            out += "}";
        }
    }
    return out;
}

}  // namespace markdown_test
