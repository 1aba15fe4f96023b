// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The stand-ins that carry libssl's and libcrypto's names stay inside the
// program: this test links the real libraries, which must find their own
// functions, not ours, as they do in the shipped program that never links them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(StandInTest, LibrariesFindTheirOwnFunctionsNotTheStandIns) {
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    for (const char* name :
         {"X509_get_default_cert_file", "X509_STORE_new", "X509_STORE_load_file", "X509_free",
          "PEM_read_bio_X509", "BIO_new_mem_buf", "ERR_clear_error", "SSL_CTX_ctrl", "EVP_MD_fetch",
          "EVP_DigestInit_ex", "EVP_DigestFinal_ex"}) {
        SCOPED_TRACE(name);
        void* found = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(found, nullptr);
        Dl_info info{};
        ASSERT_NE(dladdr(found, &info), 0);
        ASSERT_NE(info.dli_fname, nullptr);
        EXPECT_NE(std::filesystem::weakly_canonical(info.dli_fname), self)
            << "the program exports its stand-in, so the library calls it";
        EXPECT_NE(std::string(info.dli_fname).find("lib"), std::string::npos) << info.dli_fname;
    }
}

}  // namespace
