#include "crypto/Wirelo.Crypto.Backend.h"

namespace quenvail::crypto {

namespace {

TCpuFeatures& Table() {
    static TCpuFeatures table = GetCpuFeatures();
    return table;
}

[[maybe_unused]] bool Has(TCpuFeature feature) { return Table()[feature] != 0; }

}  // namespace

TCpuFeatures GetBackendFeatures() { return Table(); }

// This build carries no AES, GHASH, ChaCha20 or Poly1305 kernels: the portable code runs.
TAesBlockKernel SelectAesEncryptKernel() { return nullptr; }
TAesBlockKernel SelectAesDecryptKernel() { return nullptr; }
TGhashProductKernel SelectGhashKernel() { return nullptr; }
int ChachaKernelLevel() { return 0; }
int Poly1305Level() { return 0; }
TChachaBlockKernel SelectChachaBlockKernel() { return nullptr; }
TChachaMultiBlockKernel SelectChachaMultiBlockKernel(std::size_t& batch) {
    batch = 0;
    return nullptr;
}

TSha32Kernel SelectSha1Kernel() {
#if defined(__x86_64__)
    if (Has(cfSHA) && Has(cfSSSE3) && Has(cfSSE41)) return &Sha1ShaNiKernel;
#endif
    return nullptr;
}

TSha32Kernel SelectSha256Kernel() {
#if defined(__x86_64__)
    if (Has(cfSHA) && Has(cfSSSE3) && Has(cfSSE41)) return &Sha256ShaNiKernel;
#endif
    return nullptr;
}

TSha64Kernel SelectSha512Kernel() {
#if defined(__x86_64__)
    if (Has(cfAVX2) && Has(cfBMI2)) return &Sha512Bmi2Kernel;
#endif
    return nullptr;
}

void testhooks::SetBackendFeatures(const TCpuFeatures& features) { Table() = features; }

void testhooks::RestoreBackendFeatures() { Table() = GetCpuFeatures(); }

}  // namespace quenvail::crypto
