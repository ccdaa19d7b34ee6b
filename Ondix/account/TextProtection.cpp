/*
 * Turns short texts into sealed, printable ones and back. Protecting obtains the user's secret,
 * derives a key from it and the volume identifier, seals the bytes and encodes them; unprotecting
 * runs the same path in reverse, but only reads the secret. The key is rebuilt for each call and
 * wiped after use, so the functions share no changing state in memory. A failure at any step ends
 * in an empty text.
 */
#include "account/TextProtection.h"

#include <locale>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "account/ProtectionSecret.h"
#include "platform/core/machine.h"

namespace {

constexpr std::size_t kMachineKeySize = 32;
constexpr char kMachineKeyPadding = '0';

// The array has a fifth byte, the terminator, which kFormatSize leaves out. Changing these
// characters makes every text already stored unreadable, since both the prefix check and the tag
// depend on them.
const char kFormat[] = "ODX2";  // also the authenticated header of the cipher
constexpr std::size_t kFormatSize = 4;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
// Fed to the derivation as its info input, 17 bytes without the terminator. Another purpose string
// would give an unrelated key from the same secret, so changing it locks out stored texts.
const char kKeyPurpose[] = "Ondix stored text";

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Key material wiped when it goes.
struct SecretBytes {
    std::string bytes;
    ~SecretBytes() {
        if (!bytes.empty()) OPENSSL_cleanse(&bytes[0], bytes.size());
    }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// The cipher key: HKDF-SHA256 of the user's secret, salted with the machine key.
bool DeriveKey(const std::string& secret, unsigned char (&key)[kKeySize]) {
    SecretBytes salt{MachineKey()};
    std::unique_ptr<EVP_PKEY_CTX, KdfContextFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    // Goes in as the room in the key buffer and comes back as the number of bytes written, hence
    // the final comparison.
    std::size_t length = kKeySize;
    // The chain stops at the first failing step. Its order matters: initialise, set digest, salt,
    // key and info, then derive. Equal inputs give the same key, which is what lets a later run
    // open earlier texts.
    return ctx && EVP_PKEY_derive_init(ctx.get()) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) > 0 &&
           EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), reinterpret_cast<const unsigned char*>(salt.bytes.data()),
                                       static_cast<int>(salt.bytes.size())) > 0 &&
           EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), reinterpret_cast<const unsigned char*>(secret.data()),
                                      static_cast<int>(secret.size())) > 0 &&
           EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(kKeyPurpose),
                                       sizeof kKeyPurpose - 1) > 0 &&
           EVP_PKEY_derive(ctx.get(), key, &length) > 0 && length == kKeySize;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string Seal(const unsigned char (&key)[kKeySize], const std::string& plain) {
    unsigned char nonce[kNonceSize];
    // GCM breaks down if a nonce repeats under one key, so each call draws a new one. The same
    // text therefore seals differently every time.
    if (RAND_bytes(nonce, sizeof nonce) != 1) return {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    std::string out(kFormat, kFormatSize);
    out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    // GCM output is as long as its input, so the spare 16 bytes are cut off by the resize below.
    // They also keep the buffer non-empty.
    std::string cipher(plain.size() + 16, '\0');
    int written = 0, finalWritten = 0;
    unsigned char tag[kTagSize];
    // The nonce length must be set before the key and nonce are given. The update with a null
    // output only authenticates the format bytes, and its count is overwritten by the next update.
    // The tag exists only after the final step. For 10 plain bytes the result is 4 + 12 + 10 + 16
    // = 42 bytes.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &written, Bytes(out), kFormatSize) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&cipher[0]), &written, Bytes(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&cipher[0]) + written, &finalWritten) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
        return {};
    cipher.resize(static_cast<std::size_t>(written + finalWritten));
    out += cipher;
    out.append(reinterpret_cast<const char*>(tag), sizeof tag);
    return out;
}

// The plain bytes, or nothing when the tag does not match (another key, a changed byte).
std::optional<std::string> Open(const unsigned char (&key)[kKeySize], const std::string& sealed) {
    // The least length is 4 + 12 + 16 = 32 bytes, an empty cipher text. Without this check the
    // unsigned subtraction below would wrap round to a huge size.
    if (sealed.size() < kFormatSize + kNonceSize + kTagSize || sealed.compare(0, kFormatSize, kFormat) != 0)
        return std::nullopt;
    const unsigned char* nonce = Bytes(sealed) + kFormatSize;
    const std::size_t cipherSize = sealed.size() - kFormatSize - kNonceSize - kTagSize;
    const unsigned char* cipher = nonce + kNonceSize;
    unsigned char tag[kTagSize];
    std::copy(cipher + cipherSize, cipher + cipherSize + kTagSize, tag);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    // Decryption writes bytes here before the tag is checked; the holder wipes them when the final
    // step refuses.
    SecretBytes plain{std::string(cipherSize + 16, '\0')};
    int written = 0, finalWritten = 0;
    // The steps mirror those of Seal. The expected tag must be set before the final call, which
    // does the comparison, so no plain byte is returned until it has succeeded.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &written, Bytes(sealed), kFormatSize) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&plain.bytes[0]), &written, cipher,
                          static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&plain.bytes[0]) + written, &finalWritten) != 1)
        return std::nullopt;
    return plain.bytes.substr(0, static_cast<std::size_t>(written + finalWritten));
}

}  // namespace

std::string ReadVolumeId() { return platform::machine()->rootVolumeId(); }

// The identifier "1234-ABCD" becomes 24 zeros followed by "1234ABCD"; an empty one gives 32 zeros.
// The result is part of the derived key, so any change to this rule makes stored texts unreadable.
std::string MachineKey() {
    const std::string serial = ReadVolumeId();
    std::string kept;
    for (char c : serial)
        if (!std::ispunct(c, std::locale::classic())) kept += c;
    if (kept.size() >= kMachineKeySize) return kept.substr(0, kMachineKeySize);
    return std::string(kMachineKeySize - kept.size(), kMachineKeyPadding) + kept;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four groups of six: "Man" is 0x4D616E, giving the
        // indices 19, 22, 5 and 46, or "TWFu".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: "M" alone gives the indices 19 and 16, so "TQ==".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    unsigned v = 0;
    int count = 0;
    for (char c : text) {
        const int index = AlphabetIndex(c);
        if (index < 0) break;  // "=" or a foreign character ends the text
        // Holds at most 24 bits, as it is cleared after every fourth character.
        v = (v << 6) | static_cast<unsigned>(index);
        if (++count == 4) {
            out += static_cast<char>((v >> 16) & 0xFF);
            out += static_cast<char>((v >> 8) & 0xFF);
            out += static_cast<char>(v & 0xFF);
            v = 0;
            count = 0;
        }
    }
    // Two characters carry 12 bits, the low 4 of them filler: "TQ" is 1232, and 1232 >> 4 is 77,
    // "M". Three carry 18 bits with 2 of filler. A single left-over character has too few bits for
    // a byte and is dropped.
    if (count == 2) {
        out += static_cast<char>((v >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((v >> 10) & 0xFF);
        out += static_cast<char>((v >> 2) & 0xFF);
    }
    return out;
}

wxString ProtectText(const std::string& plainBytes) {
    if (plainBytes.empty()) return wxString();
    const std::optional<std::string> secret = ObtainProtectionSecret();
    if (!secret) return wxString();
    SecretBytes secretBytes{*secret};
    unsigned char key[kKeySize];
    if (!DeriveKey(secretBytes.bytes, key)) return wxString();
    const std::string sealed = Seal(key, plainBytes);
    // Wiped before the result is looked at, so success and failure both pass through here.
    OPENSSL_cleanse(key, sizeof key);
    if (sealed.empty()) return wxString();
    return wxString::FromAscii(Base64Encode(sealed).c_str());
}

wxString UnprotectText(const std::string& protectedBytes) {
    if (protectedBytes.empty()) return wxString();
    const std::string sealed = Base64Decode(protectedBytes);
    // Checked before the secret is read, so a text in another format costs no file access or key
    // derivation.
    if (sealed.size() < kFormatSize + kNonceSize + kTagSize || sealed.compare(0, kFormatSize, kFormat) != 0)
        return wxString();
    // Reads without creating: a new secret could not open a text sealed with an earlier one.
    const std::optional<std::string> secret = ReadProtectionSecret();
    if (!secret) return wxString();
    SecretBytes secretBytes{*secret};
    unsigned char key[kKeySize];
    if (!DeriveKey(secretBytes.bytes, key)) return wxString();
    const std::optional<std::string> plain = Open(key, sealed);
    OPENSSL_cleanse(key, sizeof key);
    if (!plain) return wxString();
    SecretBytes plainBytes{*plain};
    // Not UTF-8 gives an empty text.
    return wxString::FromUTF8(plainBytes.bytes.data(), plainBytes.bytes.size());
}
