// Any text, parsed whole and in growing prefixes as a streamed reply arrives: never a crash,
// and every run of text keeps its spans and links inside it, the spans end to end.
#include "markdown/model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void check_inline(const markdown::Inline& run) {
    std::size_t at = 0;
    for (const auto& span : run.spans) {
        check(span.start == at);
        check(span.end >= span.start);
        at = span.end;
    }
    check(at == run.text.size());
    for (const auto& link : run.links) {
        check(link.start < link.end);
        check(link.end <= run.text.size());
    }
}

void check_blocks(const markdown::BlockList& blocks, int depth) {
    check(depth < 10000);
    for (const auto& block : blocks) {
        if (const auto* p = std::get_if<markdown::Paragraph>(&block.kind)) {
            check_inline(p->text);
        } else if (const auto* h = std::get_if<markdown::Heading>(&block.kind)) {
            check_inline(h->text);
            check(h->level >= 1 && h->level <= 3);
        } else if (const auto* c = std::get_if<markdown::Code>(&block.kind)) {
            if (c->language) check(!c->language->empty() && c->language->size() <= 24);
        } else if (const auto* q = std::get_if<markdown::Quote>(&block.kind)) {
            check_blocks(q->blocks, depth + 1);
        } else if (const auto* l = std::get_if<markdown::List>(&block.kind)) {
            for (const auto& item : l->items) check_blocks(item, depth + 1);
        } else if (const auto* t = std::get_if<markdown::Table>(&block.kind)) {
            for (const auto& row : t->rows) {
                for (const auto& cell : row) check_inline(cell);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto whole = markdown::parse(text);
    check_blocks(whole, 0);
    check(markdown::parse(text) == whole);
    // A streamed reply is drawn at many lengths on its way; a few dozen cover the shapes.
    const std::size_t step = std::max<std::size_t>(1, size / 24);
    for (std::size_t n = 0; n < size; n += step)
        check_blocks(markdown::parse(text.substr(0, n)), 0);
    return 0;
}
