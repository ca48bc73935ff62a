// The report of received messages: each client message id once, with its attempts and the
// digest of each picture's decoded bytes.
#include "harness.h"

namespace devservice_test {
namespace {

// Sends one message twice and another once, then reads the report without a token and compares it
// field by field.
TEST(DevServiceReceived, ReportsEachMessageOnceWithItsPicturesDigests) {
    Running service;
    const std::string id = message_id();
    // "hello" and "abc": their SHA-256 are well known.
    const Json body = {{"agent", "juniper"},
                       {"prompt", "Two pictures"},
                       {"clientMessageId", id},
                       {"images",
                        {{{"data", "aGVsbG8="}, {"mimeType", "image/png"}},
                         {{"data", "YWJj"}, {"mimeType", "image/jpeg"}},
                         {{"data", "not base64!"}, {"mimeType", "image/png"}}}}};
    ASSERT_EQ(service.post("ai.velmora.agent.run", body).status, 200);
    // The same body with the same id is answered as a duplicate, still without an error.
    EXPECT_EQ(service.post("ai.velmora.agent.run", body).json["accepted"], "duplicate");
    ASSERT_EQ(
        service
            .post("ai.velmora.agent.run",
                  {{"agent", "juniper"}, {"prompt", "Plain"}, {"clientMessageId", message_id()}})
            .status,
        200);

    const Json report = service.get_path("/dev/received").json;
    ASSERT_EQ(report["messages"].size(), 2u) << report.dump();
    const Json& first = report["messages"][0];
    EXPECT_EQ(first["clientMessageId"], id);
    EXPECT_EQ(first["account"], 1);
    EXPECT_EQ(first["agent"], "juniper");
    EXPECT_EQ(first["text"], "Two pictures");
    // Both posts count as attempts, but only the first was taken, so the two numbers differ.
    EXPECT_EQ(first["attempts"], 2);
    EXPECT_EQ(first["taken"], 1);
    // The request named no thread, so this one was chosen by the service.
    EXPECT_FALSE(first["thread"].get<std::string>().empty());
    ASSERT_EQ(first["pictures"].size(), 3u);
    EXPECT_EQ(first["pictures"][0]["sha256"],
              "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    // Counts decoded bytes: the eight characters aGVsbG8= stand for the five of "hello".
    EXPECT_EQ(first["pictures"][0]["bytes"], 5);
    EXPECT_EQ(first["pictures"][1]["sha256"],
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(first["pictures"][1]["mimeType"], "image/jpeg");
    EXPECT_EQ(first["pictures"][2]["sha256"], "") << "text that isn't Base64 has no digest";
    // A message without pictures has an empty list, and messages stay in the order they arrived.
    EXPECT_EQ(report["messages"][1]["pictures"].size(), 0u);

    // A fault answered before the method runs leaves no trace here.
    service.post_path("/dev/faults", {{"unavailable", 1}});
    // A new id, so that if this message were recorded it would show as a third entry instead of
    // another attempt at an old one.
    const Json again = {
        {"agent", "juniper"}, {"prompt", "Later"}, {"clientMessageId", message_id()}};
    EXPECT_EQ(service.post("ai.velmora.agent.run", again).status, 503);
    EXPECT_EQ(service.get_path("/dev/received").json["messages"].size(), 2u)
        << "a 503 is no received message";
    service.post_path("/dev/reset", Json::object());
    EXPECT_EQ(service.get_path("/dev/received").json["messages"].size(), 0u);
}

}  // namespace
}  // namespace devservice_test
