// HTTPS: the peer's certificate is checked against the system's store plus
// the trusted bundle, and its name against the address.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "exchange_helpers.h"
#include "http/web_request.h"
#include "support/test_server.h"
#include "text/primitives.h"

namespace {

class TlsTest : public ExchangeTest {
protected:
    TlsTest() { secure.Handle([](const RecordedRequest& r) { return Answer(200, "secret " + r.target); }); }
    TestServer secure{TestServer::Mode::Https};
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TlsTest, UntrustedCertificateGivesNothing) {
    Text headers, cookies = "c=1", returned;
    const Bytes body = WebRequest(secure.Origin() + "/p", {.cookies = &cookies, .returnedCookies = &returned,
                                                           .responseHeaders = &headers});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, BlankText(5000));
    EXPECT_EQ(returned, "c=1");
    EXPECT_TRUE(secure.Requests().empty()) << "no request may go out over an unchecked connection";
}

TEST_F(TlsTest, TrustedBundleLetsTheExchangeThrough) {
    SetTrustedCaBundle(TestCertificatePath());
    Text headers;
    EXPECT_EQ(AsString(WebRequest(secure.Origin() + "/p", {.responseHeaders = &headers})), "secret /p");
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The first eight characters decide, in any letter case.
    EXPECT_EQ(AsString(WebRequest("HTTPS://" + secure.HostPort() + "/q")), "secret /q");
    ASSERT_EQ(secure.Requests().size(), 2u);
    EXPECT_EQ(secure.Requests()[0].Header("Host"), secure.HostPort());
}

TEST_F(TlsTest, BundleOfSeveralCertificates) {
    const auto other = MakeTestCertificate("DNS:other.invalid");
    const std::string path = testing::TempDir() + "lindqua-bundle-test.pem";
    {
        std::ofstream out(path);
        out << ReadFile(other.certificate) << ReadFile(TestCertificatePath());
    }
    SetTrustedCaBundle(path);
    EXPECT_EQ(AsString(WebRequest(secure.Origin() + "/p")), "secret /p");
    std::remove(path.c_str());
}

TEST_F(TlsTest, BundlePathIsCodePage936Text) {
    // The file is named "证书.pem" on disk (UTF-8); the setting holds its GBK bytes.
    const std::string folder = testing::TempDir();
    const std::string onDisk = folder + "\xE8\xAF\x81\xE4\xB9\xA6.pem";
    {
        std::ofstream out(onDisk);
        out << ReadFile(TestCertificatePath());
    }
    SetTrustedCaBundle(folder + "\xD6\xA4\xCA\xE9.pem");
    EXPECT_EQ(AsString(WebRequest(secure.Origin() + "/p")), "secret /p");
    std::remove(onDisk.c_str());
}

TEST_F(TlsTest, MissingBundleFileTrustsNothingExtra) {
    SetTrustedCaBundle("/nonexistent/lindqua/cert.pem");
    EXPECT_TRUE(WebRequest(secure.Origin() + "/p").empty());
}

TEST_F(TlsTest, TrustIsReadAtEachExchange) {
    SetTrustedCaBundle(TestCertificatePath());
    EXPECT_FALSE(WebRequest(secure.Origin() + "/p").empty());
    SetTrustedCaBundle("");
    EXPECT_TRUE(WebRequest(secure.Origin() + "/p").empty());
}

TEST_F(TlsTest, NameThatDoesNotMatchFails) {
    const auto other = MakeTestCertificate("DNS:other.invalid");
    TestServer wrongName(TestServer::Mode::Https, other.certificate, other.key);
    wrongName.Handle([](const RecordedRequest&) { return Answer(200, "should not arrive"); });
    SetTrustedCaBundle(other.certificate);
    Text headers;
    EXPECT_TRUE(WebRequest(wrongName.Origin() + "/p", {.responseHeaders = &headers}).empty());
    EXPECT_EQ(headers, BlankText(5000));
    EXPECT_TRUE(wrongName.Requests().empty());
}

TEST_F(TlsTest, PlainHttpToATlsPortFails) {
    SetWebRequestTimeouts(5, 2);
    EXPECT_TRUE(WebRequest("http://" + secure.HostPort() + "/p").empty());
}

}  // namespace
