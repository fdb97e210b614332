// SHA-256 and ECDSA P-256 over the system's CNG.
#include <cstring>
#include <new>
#include <vector>

#include "platform/signature/internal.h"

namespace sig {

using detail::nt_success;

namespace {

// Wraps CNG for incremental SHA-256 hashing and for signing, verifying and generating P-256 keys.
// Verifying and signing take the same path: open a provider, lay the raw key out as a CNG blob,
// import it, then hand CNG a finished digest. Generation runs the other way, from a CNG key to an
// exported blob to raw bytes. Providers and keys are opened per call, while a hash object holds
// its own until destroyed.
constexpr ULONG kCoordSize = 32;

// A key blob: the CNG header and then X, Y and, for a private key, d.
std::vector<UCHAR> key_blob(ULONG magic, const PublicKey& q, const PrivateKey* d) {
  // With 32-byte coordinates the 8-byte header is followed by 64 bytes of X and Y, so a public
  // blob is 72 bytes and a private one 104.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + q.size() + (d ? d->size() : 0));
  BCRYPT_ECCKEY_BLOB header{magic, kCoordSize};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, q.data(), q.size());
  if (d) std::memcpy(blob.data() + sizeof header + q.size(), d->data(), d->size());
  return blob;
}

platform::unique_resource<BCRYPT_KEY_HANDLE, detail::destroy_key> import_key(
    BCRYPT_ALG_HANDLE alg, const wchar_t* type, std::vector<UCHAR>& blob) {
  BCRYPT_KEY_HANDLE key = nullptr;
  const NTSTATUS s = BCryptImportKeyPair(alg, nullptr, type, &key, blob.data(),
                                         static_cast<ULONG>(blob.size()), 0);
  SecureZeroMemory(blob.data(), blob.size());
  if (!nt_success(s)) return {};
  return platform::unique_resource<BCRYPT_KEY_HANDLE, detail::destroy_key>(key);
}

}  // namespace

struct Sha256::Cng {
  // Declared in this order, the hash object goes before its provider.
  platform::unique_resource<BCRYPT_ALG_HANDLE, detail::close_algorithm> alg;
  platform::unique_resource<BCRYPT_HASH_HANDLE, detail::destroy_hash> hash;
};

Sha256::Sha256() {
  auto alg = detail::open_algorithm(BCRYPT_SHA256_ALGORITHM);
  if (!alg) return;
  BCRYPT_HASH_HANDLE h = nullptr;
  if (!nt_success(BCryptCreateHash(alg.get(), &h, nullptr, 0, nullptr, 0, 0))) return;
  platform::unique_resource<BCRYPT_HASH_HANDLE, detail::destroy_hash> hash(h);
  cng_.reset(new (std::nothrow) Cng{std::move(alg), std::move(hash)});
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
  if (!ok()) return;
  auto* p = static_cast<UCHAR*>(const_cast<void*>(data));
  while (size > 0) {
    const ULONG n = static_cast<ULONG>(size > 0x40000000 ? 0x40000000 : size);
    if (!nt_success(BCryptHashData(cng_->hash.get(), p, n, 0))) {
      failed_ = true;
      return;
    }
    p += n;
    size -= n;
  }
}

std::optional<Digest> Sha256::finish() {
  if (!ok()) return std::nullopt;
  Digest d;
  failed_ = true;  // a CNG hash object is done once finished
  if (!nt_success(BCryptFinishHash(cng_->hash.get(), d.data(), static_cast<ULONG>(d.size()), 0)))
    return std::nullopt;
  return d;
}

bool verify_digest(const PublicKey& key, const Digest& digest, const Signature& s) {
  const auto alg = detail::open_algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!alg) return false;
  std::vector<UCHAR> blob = key_blob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, key, nullptr);
  const auto k = import_key(alg.get(), BCRYPT_ECCPUBLIC_BLOB, blob);
  if (!k) return false;
  Digest d = digest;
  Signature sg = s;
  return nt_success(BCryptVerifySignature(k.get(), nullptr, d.data(), static_cast<ULONG>(d.size()),
                                          sg.data(), static_cast<ULONG>(sg.size()), 0));
}

std::optional<Signature> sign_digest(const KeyPair& key, const Digest& digest) {
  const auto alg = detail::open_algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!alg) return std::nullopt;
  std::vector<UCHAR> blob = key_blob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, key.q, &key.d);
  const auto k = import_key(alg.get(), BCRYPT_ECCPRIVATE_BLOB, blob);
  if (!k) return std::nullopt;
  Digest d = digest;
  Signature s;
  ULONG written = 0;
  if (!nt_success(BCryptSignHash(k.get(), nullptr, d.data(), static_cast<ULONG>(d.size()), s.data(),
                                 static_cast<ULONG>(s.size()), &written, 0)) ||
      written != s.size())
    return std::nullopt;
  return s;
}

std::optional<KeyPair> generate_key_pair() {
  const auto alg = detail::open_algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!alg) return std::nullopt;
  BCRYPT_KEY_HANDLE h = nullptr;
  if (!nt_success(BCryptGenerateKeyPair(alg.get(), &h, 256, 0))) return std::nullopt;
  const platform::unique_resource<BCRYPT_KEY_HANDLE, detail::destroy_key> k(h);
  if (!nt_success(BCryptFinalizeKeyPair(k.get(), 0))) return std::nullopt;
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kCoordSize);
  ULONG written = 0;
  const NTSTATUS s = BCryptExportKey(k.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                                     static_cast<ULONG>(blob.size()), &written, 0);
  std::optional<KeyPair> pair;
  BCRYPT_ECCKEY_BLOB header{};
  std::memcpy(&header, blob.data(), sizeof header);
  if (nt_success(s) && written == blob.size() && header.cbKey == kCoordSize) {
    pair.emplace();
    std::memcpy(pair->q.data(), blob.data() + sizeof header, pair->q.size());
    std::memcpy(pair->d.data(), blob.data() + sizeof header + pair->q.size(), pair->d.size());
  }
  SecureZeroMemory(blob.data(), blob.size());
  return pair;
}

}  // namespace sig
