// Bad requests get a clear 4xx and never stop the service; many clients at once all succeed.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <thread>

#include "LocalService.h"

using namespace wrenly;
using namespace wrenly::speech;

namespace {

class Robustness : public ::testing::Test {
 protected:
  LocalService local;

  static std::string transcribe(const std::string& wav, const std::string& language,
                                const std::string& requestID = "A") {
    return R"({"requestID":")" + requestID + R"(","wavBase64":")" + wav + R"(","language":")" +
           language + R"(","streamRecoveryID":""})";
  }

  // Sends `raw` over TLS and returns the status line of the answer.
  std::string rawExchange(const std::string& raw) {
    namespace ssl = boost::asio::ssl;
    boost::asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    tls.load_verify_file(local.identity.authorityFile.string());
    tls.set_verify_mode(ssl::verify_peer);
    ssl::stream<boost::asio::ip::tcp::socket> stream(io, tls);
    stream.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), local.server->port()});
    stream.handshake(ssl::stream_base::client);
    boost::asio::write(stream, boost::asio::buffer(raw));
    std::string answer(512, '\0');
    boost::system::error_code ec;
    answer.resize(stream.read_some(boost::asio::buffer(answer), ec));
    return answer.substr(0, answer.find("\r\n"));
  }
};

TEST_F(Robustness, MalformedAndOversizedRequestsGetAClearRefusal) {
  const std::string host = "Host: 127.0.0.1\r\n";
  EXPECT_EQ(rawExchange("NOT HTTP AT ALL\r\n\r\n"), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(rawExchange("POST /wrenly/v1/transcribe HTTP/1.1\r\n" + host +
                        "Content-Length: 17000000\r\n\r\n"),
            "HTTP/1.1 413 Payload Too Large");
  EXPECT_EQ(rawExchange("GET /wrenly/v1/access HTTP/1.1\r\n" + host +
                        "X-Filler: " + std::string(20000, 'x') + "\r\n\r\n"),
            "HTTP/1.1 431 Request Header Fields Too Large");
  // Bodies: none where a call takes none, a small one without credentials, and a large one
  // only for an active token; each refused before it is read.
  // Upgrades: host, origin and token are checked before a stream is upgraded to.
  local.addAccount("good-token-0123456789-0123456789-0123456789");
  const std::string auth = "Authorization: Bearer good-token-0123456789-0123456789-0123456789";
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const std::string stream = "GET /wrenly/v1/stream?requestID=U&language=auto&cleanup=0";
  struct Raw {
    std::string requestLine, headers, status;
  };
  const Raw raws[] = {
      {"GET /wrenly/v1/access", host + "Content-Length: 5\r\n", "413 Payload Too Large"},
      {"POST /wrenly/v1/account/mac/start", host + "Content-Length: 70000\r\n",
       "413 Payload Too Large"},
      {"POST /wrenly/v1/transcribe",
       host + "Authorization: Bearer unknown\r\nContent-Length: 1000000\r\n", "401 Unauthorized"},
      {stream, host + upgrade, "401 Unauthorized"},
      {stream, host + upgrade + auth + "\r\nOrigin: https://attacker.example\r\n", "403 Forbidden"},
      {stream, "Host: attacker.example\r\n" + upgrade + auth + "\r\n", "421 Misdirected Request"},
      {stream, host + upgrade + auth + "\r\n", "101 Switching Protocols"},
  };
  for (const auto& raw : raws) {
    EXPECT_EQ(rawExchange(raw.requestLine + " HTTP/1.1\r\n" + raw.headers + "\r\n"),
              "HTTP/1.1 " + raw.status)
        << raw.requestLine << "\n"
        << raw.headers;
  }

  const auto text = [](const std::string& operation, const std::string& instruction = "") {
    return R"({"requestID":"A","operation":")" + operation +
           R"(","sourceRequestID":"","text":"x")" +
           (instruction.empty() ? "" : R"(,"instruction":")" + instruction + "\"") + "}";
  };
  const auto task = [&](const char* instruction) { return text("selectedVoiceTask", instruction); };
  const std::string longID(129, 'r');
  const std::string wav44k = "UklGRiQAAABXQVZFZm10IBAAAAABAAEARKwAAIhYAQACABAAZGF0YQAAAAA=";
  struct Case {
    std::string path, method, body;
    std::vector<std::string> headers;
    long status;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"transcribe", "POST", "{not json", {auth}, 400, "invalid_request"},
      {"transcribe", "POST", transcribe("!!", "auto"), {auth}, 400, "invalid_audio"},
      {"transcribe", "POST", transcribe(wav44k, "auto"), {auth}, 415, "unsupported_audio"},
      {"transcribe", "POST", transcribe("", "cantonese"), {auth}, 400, "unsupported_language"},
      {"transcribe", "POST", transcribe("", "auto", longID), {auth}, 400, "invalid_request"},
      {"transcribe",
       "POST",
       R"({"requestID":"A","wavBase64":"","language":"auto","streamRecoveryID":"","vocabulary":1})",
       {auth},
       400,
       "invalid_request"},
      {"text", "POST", text("poem"), {auth}, 400, "unsupported_operation"},
      {"text", "POST", task("delete the bullets"), {auth}, 422, "ambiguous_instruction"},
      {"text", "POST", task("in French"), {auth}, 422, "unsupported_instruction"},
      {"transcribe", "POST", "{}", {}, 401, "invalid_access"},
      {"access", "GET", "", {"Authorization: Bearer unknown"}, 401, "invalid_access"},
      {"access", "PUT", "", {auth}, 405, "method_not_allowed"},
      {"stream", "GET", "", {auth}, 426, "upgrade_required"},
      {"elsewhere", "GET", "", {auth}, 404, "not_found"},
      {"access", "GET", "", {auth, "Host: attacker.example"}, 421, "misdirected_request"},
      {"account/mac/start", "POST", R"({"token":"short"})", {}, 400, "invalid_token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + c.body.substr(0, 60));
    auto reply = local.fetch(c.path, c.method, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, R"({"error":{"code":")" + c.code + R"("}})");
  }
  EXPECT_EQ(local.fetch("access", "GET", "", {auth}).body, R"({"active":true})");  // still serving
}

TEST_F(Robustness, AStreamEndsJustPastTheAudioCap) {
  local.addAccount("cap-token-0123456789-0123456789-0123456789");
  ApiRequest open;
  open.target = "/wrenly/v1/stream?requestID=C&language=auto&cleanup=0";
  open.host = "127.0.0.1";
  open.authorization = "Bearer cap-token-0123456789-0123456789-0123456789";
  auto stream = std::get<0>(local.api.openStream(open, [] {}));
  const std::size_t cap = ServiceLimits{}.maximumAudioSeconds * 32000;  // 16 kHz, 16 bits
  EXPECT_EQ(stream->feed(std::string(cap, '\1')), std::nullopt);
  EXPECT_EQ(stream->feed("\1"), SpeechApi::errorMessage("audio_too_long"));
}

TEST_F(Robustness, SignInStartsAreCappedWhileTheyWait) {
  long status = 0;
  int started = 0;
  for (; started < 40 && status != 503; ++started) {
    const std::string token = "pending-token-" + std::to_string(started) + "-0123456789-0123456789";
    status = local.fetch("account/mac/start", "POST", R"({"token":")" + token + "\"}").status;
  }
  EXPECT_EQ(started, ServiceLimits{}.maximumPendingSignIns + 1);
}

TEST_F(Robustness, FiftyClientsAtOnceAllSucceed) {
  constexpr int clients = 50;
  for (int i = 0; i < clients; ++i)
    local.addAccount("concurrent-token-" + std::to_string(i) + "-padding-padding-padding");
  const std::string wav16k = "UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQAAAAA=";
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      const std::string auth = "Authorization: Bearer concurrent-token-" + std::to_string(i) +
                               "-padding-padding-padding";
      try {
        auto access = local.fetch("access", "GET", "", {auth});
        const auto body = transcribe(wav16k, "auto", "R" + std::to_string(i));
        auto text = local.fetch("transcribe", "POST", body, {auth});
        if (access.status == 200 && text.status == 200) ++succeeded;
      } catch (const std::exception&) {
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded, clients);
}

}  // namespace
