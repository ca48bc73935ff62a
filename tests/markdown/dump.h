#pragma once

#include <string>

#include "markdown/model.h"

// A short text form of a block list, for tables of cases: P(...) paragraph, H2(...) heading,
// Code[lang](...), Quote{...}, List{...} or List3{...} with items split by " | ", Rule,
// Table[LCR-]{cells by ",", rows by ";"}. In a run, marked text reads <bi:text> with the marks
// b(old) i(talic) c(ode) s(trike) l(ink), neighbouring pieces of equal marks merged, and links
// follow as @start-end=url. A line break reads \n.
namespace markdown_test {

std::string dump(const markdown::Inline& run);
std::string dump(const markdown::BlockList& blocks);

}  // namespace markdown_test
