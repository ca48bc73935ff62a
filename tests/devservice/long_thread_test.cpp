// The generated long thread: a fixture of its own size, first in the first agent's list.
#include "long_thread.h"
#include "harness.h"

#include <set>

namespace devservice_test {
namespace {

TEST(DevServiceLongThread, LeadsTheFirstAgentsListWithAllItsTurns) {
    std::string error;
    auto world = devservice::with_long_thread(devservice::builtin_fixture(), 1000, &error);
    ASSERT_TRUE(world) << error;
    devservice::Options options;
    options.fixture = *world;
    Running service(options);
    const Got list = service.get("ai.velmora.thread.list", {{"agent", "atlas"}});
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.json["threads"][0]["rkey"], devservice::kLongThread);
    const Got items = service.get("ai.velmora.thread.getItems",
                                  {{"agent", "atlas"}, {"thread", devservice::kLongThread}});
    ASSERT_EQ(items.status, 200) << items.body;
    // Stops the test on a wrong count, because the checks below index up to 999 and reading past
    // the end of a const array is undefined.
    ASSERT_EQ(items.json["items"].size(), 1000u);
    EXPECT_EQ(items.json["items"][0]["kind"], "you");
    EXPECT_EQ(items.json["items"][999]["kind"], "reply");
    // The replies take the shapes a transcript draws.
    std::set<char> shapes;
    // Each shape adds its own letter to the set, so a size of 4 means that code, table, list and
    // heading each turned up at least once. A heading must open the text, while a list item needs
    // a line before it.
    for (const auto& item : items.json["items"]) {
        const std::string text = item["text"];
        if (text.find("```") != std::string::npos) shapes.insert('c');
        if (text.find("|---") != std::string::npos) shapes.insert('t');
        if (text.find("\n- ") != std::string::npos) shapes.insert('l');
        if (text.find("## ") == 0) shapes.insert('h');
    }
    EXPECT_EQ(shapes.size(), 4u);

    // A world with no agents has no list to put the thread in: the call gives back nothing and
    // says why in error.
    EXPECT_FALSE(devservice::with_long_thread(R"({"account": {}, "agents": []})", 10, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace devservice_test
