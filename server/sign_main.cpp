// SPDX-License-Identifier: MIT
// Makes the release signing key and signs releases for the updater: a
// release is published with its manifest and the manifest's signature.
#include "common/cli_support.h"
#include "common/file_bytes.h"
#include "common/program_facts.h"
#include "common/release_manifest.h"
#include "common/signature.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lanxing;

// The file's bytes into `bytes`; false when it cannot be read.
bool readFile(const fs::path& path, std::string& bytes)
{
    // Gives the file's contents through `bytes`; `bytes` is unchanged when the file cannot be
    // read.
    std::optional<std::string> content = readFileBytes(path);
    if (!content)
        return false;
    bytes = std::move(*content);
    return true;
}

bool writeFile(const fs::path& path, const std::string& bytes)
{
    // Truncates an existing file; the stream state after close makes a failed open, write or flush
    // return false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

int fail(const std::string& message)
{
    // Returns exit status 1, so callers can write `return fail(...)`.
    std::cerr << "lanxing-sign: " << message << '\n';
    return 1;
}

int keygen(const fs::path& out)
{
    // An existing file is never overwritten, so an existing key cannot be lost by running keygen
    // again.
    if (fs::exists(out))
        return fail(out.string() + " exists; not overwriting a key");
    const std::optional<Ed25519KeyPair> pair = generateEd25519KeyPair();
    if (!pair)
        return fail("cannot make a key");
    // The file is created empty and limited to owner read and write before the PEM goes in, so the
    // private key never sits in a file with wider permissions.
    if (!writeFile(out, ""))
        return fail("cannot write " + out.string());
    // Only the owner may read the private key.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
    if (!writeFile(out, pair->privateKeyPem))
        return fail("cannot write " + out.string());
    // The printed hex is the form that verify's --public-key takes.
    std::cout << bytesToHex(pair->publicKey) << '\n';
    return 0;
}

// The manifest of `file`: its version, platform, size and SHA-256.
std::optional<ReleaseManifest> manifestOf(const fs::path& file, const std::string& version,
                                          const std::string& platform, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    Sha256Stream hash;
    std::int64_t size = 0;
    // The file is read in 1 MiB chunks, so a large release is hashed without being held whole in
    // memory.
    std::vector<char> buffer(1 << 20);
    // The last short read sets eof, but gcount still holds its bytes, so they are hashed before
    // the loop ends; bad() below separates a read error from reaching the end.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        size += got;
    }
    if (in.bad()) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    ReleaseManifest manifest{version, platform, size, hash.hex()};
    // Only what the updater would accept is signed.
    if (!parseReleaseManifest(formatReleaseManifest(manifest))) {
        error = "not a release: version \"" + version + "\" (one word), platform " + platform + " ("
            + kLinuxPlatform + " or " + kWindowsPlatform + "), size " + std::to_string(size) + " (at least 1 byte)";
        return std::nullopt;
    }
    if (size > kMaxReleaseSize) {
        error = file.string() + " has " + std::to_string(size) + " bytes; the updater takes at most "
            + std::to_string(kMaxReleaseSize);
        return std::nullopt;
    }
    return manifest;
}

int sign(const fs::path& keyFile, const fs::path& file, const std::string& version, const std::string& platform)
{
    std::string key;
    if (!readFile(keyFile, key))
        return fail("cannot read " + keyFile.string());
    std::string error;
    const std::optional<ReleaseManifest> manifest = manifestOf(file, version, platform, error);
    if (!manifest)
        return fail(error);
    const std::string text = formatReleaseManifest(*manifest);
    // The exact formatted text is signed, and nothing is written if the key is not usable.
    const std::optional<std::string> signature = signEd25519(key, text);
    if (!signature)
        return fail(keyFile.string() + " is not an Ed25519 private key");
    const fs::path manifestFile = file.string() + ".manifest";
    const fs::path signatureFile = file.string() + ".sig";
    if (!writeFile(manifestFile, text))
        return fail("cannot write " + manifestFile.string());
    if (!writeFile(signatureFile, *signature))
        return fail("cannot write " + signatureFile.string());
    // Prints both file names, then the manifest text.
    std::cout << manifestFile.string() << '\n' << signatureFile.string() << '\n' << text;
    return 0;
}

int publicKey(const fs::path& keyFile)
{
    std::string key;
    if (!readFile(keyFile, key))
        return fail("cannot read " + keyFile.string());
    // Prints the raw public key as hex, the same output keygen gives.
    const std::optional<std::string> raw = ed25519PublicKeyOf(key);
    if (!raw)
        return fail(keyFile.string() + " is not an Ed25519 private key");
    std::cout << bytesToHex(*raw) << '\n';
    return 0;
}

int verify(const std::string& keyHex, const fs::path& file)
{
    const std::optional<std::string> key = ed25519PublicKeyFromHex(keyHex);
    if (!key)
        return fail("the public key must be 64 hex digits");
    const fs::path manifestFile = file.string() + ".manifest";
    const fs::path signatureFile = file.string() + ".sig";
    std::string text, signature;
    if (!readFile(manifestFile, text) || !readFile(signatureFile, signature))
        return fail("cannot read " + manifestFile.string() + " or " + signatureFile.string());
    // The signature is checked over the manifest's raw bytes before they are parsed; the file is
    // then hashed again under the manifest's own version and platform, and its size and SHA-256
    // must match.
    if (!verifyEd25519(*key, text, signature))
        return fail("the signature does not verify the manifest");
    const std::optional<ReleaseManifest> manifest = parseReleaseManifest(text);
    if (!manifest)
        return fail(manifestFile.string() + " is not a release manifest");
    std::string error;
    const std::optional<ReleaseManifest> actual = manifestOf(file, manifest->version, manifest->platform, error);
    if (!actual)
        return fail(error);
    if (actual->size != manifest->size || actual->sha256 != manifest->sha256)
        return fail(file.string() + " is not the file the manifest describes");
    std::cout << "ok: version " << manifest->version << ", " << manifest->platform << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Signs program releases for the updater (Ed25519).", "lanxing-sign"};
    app.formatter(std::make_shared<PlainFormatter>());
    // --help-all shows every subcommand's options too (the manual page is
    // made from it).
    app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
    // Exactly one subcommand must be given; `key` and `file` are shared between subcommands
    // because only one of them runs.
    app.require_subcommand(1);
    fs::path keyOut;
    CLI::App* keygenCommand = app.add_subcommand("keygen", "Make a key pair: the private key (PEM, mode 0600) to "
                                                           "--out, the public key's hex on standard output");
    keygenCommand->add_option("--out", keyOut, "Private key file to create")->required();

    fs::path key, file;
    // The defaults are the program's current version and its own platform, shown in the help text.
    std::string version = kCurrentVersion;
    std::string platform(ownReleasePlatform());
    CLI::App* signCommand = app.add_subcommand(
        "sign", "Sign FILE as a release: writes FILE.manifest (version, platform, size, SHA-256) and FILE.sig "
                "(the manifest's Ed25519 signature, 64 bytes); publish both beside FILE");
    signCommand->add_option("--key", key, "Private key file (PEM)")->required()->check(CLI::ExistingFile);
    signCommand->add_option("file", file, "Release file")->required()->check(CLI::ExistingFile);
    signCommand->add_option("--version", version, "Version FILE is; must be the version the service announces")
        ->capture_default_str();
    signCommand->add_option("--platform", platform, "Platform FILE runs on: linux-x86_64 or windows-x86_64")
        ->check(CLI::IsMember({kLinuxPlatform, kWindowsPlatform}))
        ->capture_default_str();

    CLI::App* publicCommand = app.add_subcommand("public-key", "Print the public key's hex of a private key");
    publicCommand->add_option("--key", key, "Private key file (PEM)")->required()->check(CLI::ExistingFile);

    std::string keyHex;
    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Check FILE.sig against FILE.manifest and a public key, and FILE against the manifest");
    verifyCommand->add_option("--public-key", keyHex, "Public key, 64 hex digits")->required();
    verifyCommand->add_option("file", file, "Release file")->required()->check(CLI::ExistingFile);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cliParseExit(app, e, std::cout, std::cerr);
    }

    if (*keygenCommand)
        return keygen(keyOut);
    if (*signCommand)
        return sign(key, file, version, platform);
    if (*publicCommand)
        return publicKey(key);
    // With exactly one subcommand parsed, this line is reached only for verify.
    return verify(keyHex, file);
}
