// SPDX-License-Identifier: MIT
// Makes the release signing key and signs releases for the updater.
#include "common/file_bytes.h"
#include "common/signature.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using namespace lanxing;

// The file's bytes into `bytes`; false when it cannot be read.
bool readFile(const fs::path& path, std::string& bytes)
{
    std::optional<std::string> content = readFileBytes(path);
    if (!content)
        return false;
    bytes = std::move(*content);
    return true;
}

bool writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

int fail(const std::string& message)
{
    std::cerr << "lanxing-sign: " << message << '\n';
    return 1;
}

int keygen(const fs::path& out)
{
    if (fs::exists(out))
        return fail(out.string() + " exists; not overwriting a key");
    const std::optional<Ed25519KeyPair> pair = generateEd25519KeyPair();
    if (!pair)
        return fail("cannot make a key");
    if (!writeFile(out, ""))
        return fail("cannot write " + out.string());
    // Only the owner may read the private key.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
    if (!writeFile(out, pair->privateKeyPem))
        return fail("cannot write " + out.string());
    std::cout << bytesToHex(pair->publicKey) << '\n';
    return 0;
}

int sign(const fs::path& keyFile, const fs::path& file, fs::path signatureFile)
{
    std::string key, bytes;
    if (!readFile(keyFile, key))
        return fail("cannot read " + keyFile.string());
    if (!readFile(file, bytes))
        return fail("cannot read " + file.string());
    const std::optional<std::string> signature = signEd25519(key, bytes);
    if (!signature)
        return fail(keyFile.string() + " is not an Ed25519 private key");
    if (signatureFile.empty())
        signatureFile = file.string() + ".sig";
    if (!writeFile(signatureFile, *signature))
        return fail("cannot write " + signatureFile.string());
    std::cout << signatureFile.string() << '\n';
    return 0;
}

int publicKey(const fs::path& keyFile)
{
    std::string key;
    if (!readFile(keyFile, key))
        return fail("cannot read " + keyFile.string());
    const std::optional<std::string> raw = ed25519PublicKeyOf(key);
    if (!raw)
        return fail(keyFile.string() + " is not an Ed25519 private key");
    std::cout << bytesToHex(*raw) << '\n';
    return 0;
}

int verify(const std::string& keyHex, const fs::path& file, fs::path signatureFile)
{
    const std::optional<std::string> key = ed25519PublicKeyFromHex(keyHex);
    if (!key)
        return fail("the public key must be 64 hex digits");
    if (signatureFile.empty())
        signatureFile = file.string() + ".sig";
    std::string bytes, signature;
    if (!readFile(file, bytes) || !readFile(signatureFile, signature))
        return fail("cannot read " + file.string() + " or " + signatureFile.string());
    if (!verifyEd25519(*key, bytes, signature))
        return fail("signature does not verify");
    std::cout << "ok\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Signs program releases for the updater (Ed25519).", "lanxing-sign"};
    app.require_subcommand(1);
    fs::path keyOut;
    CLI::App* keygenCommand = app.add_subcommand("keygen", "Make a key pair: the private key (PEM, mode 0600) to "
                                                           "--out, the public key's hex on standard output");
    keygenCommand->add_option("--out", keyOut, "Private key file to create")->required();

    fs::path key, file, signatureFile;
    CLI::App* signCommand = app.add_subcommand("sign", "Sign FILE: its signature (64 bytes) to FILE.sig");
    signCommand->add_option("--key", key, "Private key file (PEM)")->required()->check(CLI::ExistingFile);
    signCommand->add_option("file", file, "Release file")->required()->check(CLI::ExistingFile);
    signCommand->add_option("--sig", signatureFile, "Signature file (default FILE.sig)");

    CLI::App* publicCommand = app.add_subcommand("public-key", "Print the public key's hex of a private key");
    publicCommand->add_option("--key", key, "Private key file (PEM)")->required()->check(CLI::ExistingFile);

    std::string keyHex;
    CLI::App* verifyCommand = app.add_subcommand("verify", "Check FILE against FILE.sig and a public key");
    verifyCommand->add_option("--public-key", keyHex, "Public key, 64 hex digits")->required();
    verifyCommand->add_option("file", file, "Release file")->required()->check(CLI::ExistingFile);
    verifyCommand->add_option("--sig", signatureFile, "Signature file (default FILE.sig)");
    CLI11_PARSE(app, argc, argv);

    if (*keygenCommand)
        return keygen(keyOut);
    if (*signCommand)
        return sign(key, file, signatureFile);
    if (*publicCommand)
        return publicKey(key);
    return verify(keyHex, file, signatureFile);
}
