/*
 * Checks the byte-level encoders, decoders, hash, signature check and random text of the platform
 * library against fixed inputs and results. The cases are mostly tables of input and wanted text
 * walked by one loop, so a new case is one more row. Binary results are compared as lower-case
 * hex, and the failing value or input is streamed into the message so that a broken row can be
 * told from its neighbours. Decoders hand back an object that tests as true on success and
 * otherwise carries an error text. The signature check instead returns a bool and fills a separate
 * error string.
 */
#include "platform/crypto/codecs.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/dag_cbor.h"
#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

using Json = nlohmann::ordered_json;

std::string hex(std::string_view bytes) { return platform::hex_encode(platform::bytes_of(bytes)); }

TEST(Base32, EncodesTheRfcVectorsInLowerCaseWithoutPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "my"},
        {"fo", "mzxq"},
        {"foo", "mzxw6"},
        {"foob", "mzxw6yq"},
        {"fooba", "mzxw6ytb"},
        {"foobar", "mzxw6ytboi"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(platform::base32_lower(platform::bytes_of(bytes)), text) << bytes;
}

TEST(Base64, DecodesOnlyCanonicalPaddedText) {
    // The last row uses both symbols outside letters and digits: "+/+/" is 62, 63, 62, 63 in
    // groups of six bits, which regroup to the bytes fb ff bf.
    const std::pair<const char*, const char*> good[] = {
        {"", ""},        {"Zg==", "f"},          {"Zm8=", "fo"},
        {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [text, bytes] : good) {
        const platform::Decoded got = platform::base64_decode(text);
        ASSERT_TRUE(got) << text << ": " << got.error;
        EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), bytes) << text;
    }
    // "Zh==" and "Zm9=" have the right length and padding but leave non-zero spare bits. The h is
    // 33, binary 100001, and only its top two bits belong to the one byte, so the rest must be
    // zero as they are in "Zg==". The other rows have missing or misplaced padding, white space,
    // or the URL alphabet's "-" and "_".
    for (const char* bad :
         {"Zg", "Zg=", "Zh==", "Zm9=", "Zg=a", "Z===", "Zm 9", "Zm9v\n", "Zm-_", "=Zm9"})
        EXPECT_FALSE(platform::base64_decode(bad)) << bad;
}

TEST(Hex, DecodesLowerCaseOnly) {
    const platform::Decoded got = platform::hex_decode_lower("00ff7a");
    ASSERT_TRUE(got);
    EXPECT_EQ(got.bytes, (platform::Bytes{0x00, 0xff, 0x7a}));
    // The offset counts characters of the text, not decoded bytes: the two zeros are accepted and
    // the first F stands at 2.
    EXPECT_EQ(platform::hex_decode_lower("00FF").error, "invalid hexadecimal digit at offset 2");
    EXPECT_FALSE(platform::hex_decode_lower("abc"));
    EXPECT_FALSE(platform::hex_decode_lower("0g"));
}

TEST(Sha256AndEd25519, MatchThePublishedVectors) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // The rows cover an empty message, one that fits a block, one whose padding spills into a
    // second block, and a million bytes that run through many blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::hex_encode(platform::sha256(platform::bytes_of(c.text))), c.digest)
            << c.text.substr(0, 8);
    // The first test of RFC 8032: the empty message.
    const auto pk = platform::hex_decode_lower(
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    auto signature = platform::hex_decode_lower(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
        "1cf9b46bd25bf5f0595bbe24655141438e7a100b");
    std::string error;
    // The verdict is the return value. The error text is kept for a check that could not be made,
    // so it must still be empty after the wrong message and the 63-byte signature below, both of
    // which are plain refusals.
    EXPECT_TRUE(platform::ed25519_verify(signature.bytes, {}, pk.bytes, error));
    EXPECT_FALSE(
        platform::ed25519_verify(signature.bytes, platform::bytes_of("x"), pk.bytes, error));
    EXPECT_FALSE(platform::ed25519_verify({signature.bytes.data(), 63}, {}, pk.bytes, error));
    EXPECT_EQ(error, "");
    // Without its library a check fails, with the reason.
    const platform::SignatureLibrary missing("libsodium-missing.so.23");
    EXPECT_FALSE(missing.verify(signature.bytes, {}, pk.bytes, error));
    EXPECT_EQ(error.rfind("couldn't load libsodium: libsodium-missing.so.23: ", 0), 0u) << error;
    // Flipping one bit must be enough to refuse a signature that verified above. The error string
    // is cleared first because the missing library has just filled it, and the last line has to
    // show that this refusal leaves it empty.
    signature.bytes[0] ^= 1;
    error.clear();
    EXPECT_FALSE(platform::ed25519_verify(signature.bytes, {}, pk.bytes, error));
    EXPECT_EQ(error, "");
}

TEST(RandomLettersAndDigits, DrawsEachOfTheSixtyTwo) {
    // With 10000 even draws, a given character is missed with a chance of (61/62)^10000, about
    // e^-163, so the test doesn't fail by bad luck.
    const std::string text = platform::random_letters_and_digits(10000);
    EXPECT_EQ(text.size(), 10000u);
    const std::set<char> seen(text.begin(), text.end());
    // 62 distinct characters that are all alphanumeric can only be the 26 capitals, 26 small
    // letters and 10 digits, so the two checks together fix the whole alphabet.
    EXPECT_EQ(seen.size(), 62u);
    for (char c : seen) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << int(c);
    EXPECT_EQ(platform::random_letters_and_digits(0), "");
}

TEST(DagCbor, EncodesTheRfcVectorsDeterministically) {
    struct Case {
        const char* json;
        const char* cbor;
    };
    // Integers must take their shortest form: 23 fits the first byte, 24 needs one more (18 18),
    // and 1000 needs two (19 03e8). A negative n is stored as -1 - n, so -100 becomes 99, which is
    // 38 63. The two extreme integers need the full eight bytes and would be lost if they passed
    // through a double.
    const Case cases[] = {
        {"0", "00"},
        {"23", "17"},
        {"24", "1818"},
        {"100", "1864"},
        {"1000", "1903e8"},
        {"1000000", "1a000f4240"},
        {"1000000000000", "1b000000e8d4a51000"},
        {"18446744073709551615", "1bffffffffffffffff"},
        {"-1", "20"},
        {"-100", "3863"},
        {"-1000", "3903e7"},
        {"-9223372036854775808", "3b7fffffffffffffff"},
        {"1.1", "fb3ff199999999999a"},
        {"12.0", "fb4028000000000000"},  // a float stays a float
        {"12", "0c"},
        {"false", "f4"},
        {"true", "f5"},
        {"null", "f6"},
        {"\"\"", "60"},
        {"\"IETF\"", "6449455446"},
        {"\"\\u00fc\"", "62c3bc"},
        {"[]", "80"},
        {"[1,[2,3]]", "8201820203"},
        {"{}", "a0"},
        {"{\"b\":[2,3],\"a\":1}", "a26161016162820203"},
        // Shorter keys first, then byte order; "$link" has no special meaning.
        {"{\"aa\":1,\"b\":2,\"$link\":3}", "a3616202626161016524 6c696e6b03"},
    };
    for (const auto& c : cases) {
        const auto encoded = platform::dag_cbor(Json::parse(c.json));
        ASSERT_TRUE(encoded) << c.json;
        // Blanks in the wanted hex are only there for the reader, so they are taken out before
        // comparing.
        std::string want = c.cbor;
        std::erase(want, ' ');
        EXPECT_EQ(hex(*encoded), want) << c.json;
    }
}

}  // namespace
