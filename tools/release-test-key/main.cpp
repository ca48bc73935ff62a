// velmora-release-test-key OUTPUT PORT PUBLISHER: writes the release settings of the test
// binaries, with an Ed25519 key pair made now, so that tests can sign release records the test
// build trusts. The key signs nothing but test records.
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: velmora-release-test-key OUTPUT PORT PUBLISHER\n");
        return 2;
    }
    unsigned char seed[crypto_sign_SEEDBYTES], pk[crypto_sign_PUBLICKEYBYTES],
        sk[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(pk, sk, seed);
    char key[sodium_base64_ENCODED_LEN(sizeof pk, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(key, sizeof key, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
    char seed_hex[sizeof seed * 2 + 1];
    sodium_bin2hex(seed_hex, sizeof seed_hex, seed, sizeof seed);
    const std::string address = std::string("http://127.0.0.1:") + argv[2];

    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Made by velmora-release-test-key for this build's tests.\n"
           "#include \"releases/settings.h\"\n\n"
           "namespace releases {\n"
        << "extern const std::string_view PUBLISHER = \"" << argv[3] << "\";\n"
        << "extern const std::string_view RECORD_SERVER = \"" << address << "\";\n"
        << "extern const std::string_view RELEASE_KEY = \"" << key << "\";\n"
        << "extern const std::string_view PRODUCTION = \"" << address << "\";\n"
        << "}  // namespace releases\n\n"
           "namespace release_test {\n"
        << "extern const std::string_view SEED = \"" << seed_hex << "\";\n"
        << "extern const int PORT = " << argv[2] << ";\n"
        << "}  // namespace release_test\n";
    return out ? 0 : 1;
}
