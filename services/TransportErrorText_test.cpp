/*
 * Pins down how gateway failures are read, mapped and worded, and how the gateway's addresses are
 * checked and built. The tests call the functions directly with values made inline, so they share
 * no state and can run in any order. Several compare whole sentences, so a change of wording in
 * the service code has to be made here too.
 */
#include "services/GatewayConfiguration.h"
#include "services/GatewayErrorCode.h"
#include "services/TransportErrorMapping.h"
#include "services/TransportErrorText.h"

#include <gtest/gtest.h>

#include <future>

using namespace orvelle;
using namespace orvelle::services;

TEST(TransportErrorText, ServerMessagesShowAsSentOthersArePolished) {
    // Both the leading spaces and the small letter stay, because a server error's text is tested
    // for blankness but not changed.
    EXPECT_EQ(userMessage(TransportError::serverError("  lower case")), "  lower case");
    EXPECT_EQ(userMessage(TransportError::badRequest("  lower case ")), "Lower case.");
    EXPECT_EQ(userMessage(TransportError::rateLimited("slow down!")), "Slow down!");
    // A blank message never shows as an empty sentence.
    EXPECT_EQ(userMessage(TransportError::badRequest("   ")),
              "Dictation failed. Try again, and report this if it keeps happening.");
    EXPECT_EQ(userMessage(TransportError::rateLimited("")), "Too many requests. Wait a moment and try again.");
    // A line break counts as blank just as a space does, so the fixed sentence takes over.
    EXPECT_EQ(userMessage(TransportError::serverError(" \n")),
              "The dictation service had a problem. Try again in a moment.");
    EXPECT_EQ(userMessage(TransportError::tokenExpired()), "Your session expired. Sign out and back in to keep dictating.");
    EXPECT_EQ(userMessage(TransportError::cancelled()), "Dictation stopped.");
    EXPECT_EQ(userMessage(TransportError::connectionFailed()),
              "Could not reach the dictation service. Check your connection and try again.");
}

TEST(TransportErrorText, PolishedMessageTrimsCapitalisesAndEndsTheSentence) {
    EXPECT_EQ(polishedMessage("what?"), "What?");
    EXPECT_EQ(polishedMessage("done."), "Done.");
    EXPECT_EQ(polishedMessage("\u00DFtrasse"), "SStrasse.");  // upper case may be longer
    EXPECT_EQ(polishedMessage("e\u0301t\u00E9"), "E\u0301t\u00E9.");  // the whole first character
    EXPECT_EQ(polishedMessage(" \t "), "");
}

TEST(TransportErrorMapping, MapsEveryKindOfError) {
    using namespace TransportErrorMapping;
    // The expected result for three different inputs below: a decoding error, an error code that
    // is not about the connection, and an error of no known type.
    const auto unreadable = TransportError::serverError(unreadableResponse);
    // An error that is already a TransportError comes back unchanged.
    EXPECT_EQ(map(TransportError::overloaded()), TransportError::overloaded());
    EXPECT_EQ(map(TaskCancellation{}), TransportError::cancelled());
    EXPECT_EQ(map(UrlLoadingError{QNetworkReply::TimeoutError}), TransportError::connectionFailed());
    // With true as the second argument the same timeout counts as cancelled, so a stop is not
    // reported as a lost connection.
    EXPECT_EQ(map(UrlLoadingError{QNetworkReply::TimeoutError}, true), TransportError::cancelled());
    EXPECT_EQ(map(DecodingError{"bad"}), unreadable);
    EXPECT_EQ(map(std::make_error_code(std::errc::connection_reset)), TransportError::connectionFailed());
    EXPECT_EQ(map(std::make_error_code(std::errc::connection_reset), true), TransportError::cancelled());
    // The type of the error alone does not decide: this is a std::error_code like connection_reset
    // above, but a broken promise says nothing about the network.
    EXPECT_EQ(map(std::make_error_code(std::future_errc::broken_promise)), unreadable);
    EXPECT_EQ(map(OtherError{"?"}), unreadable);
}

TEST(TransportErrorMapping, GatewayRefusals) {
    using namespace TransportErrorMapping;
    // The message is the same "m" for each code, so an outcome can only come from the status and
    // the code. No expected text below contains it.
    const auto envelope = [](const char* code) { return GatewayErrorEnvelope{{code, "m"}}; };
    EXPECT_EQ(unexpectedStatusMessage(500, std::nullopt),
              TransportError::serverError("The service returned an unexpected response (500)."));
    // Status 401 wins over the code: validation_error gives tokenExpired here, while the same code
    // with 422 gives a sentence about the request.
    EXPECT_EQ(unexpectedStatusMessage(401, envelope("validation_error")), TransportError::tokenExpired());
    EXPECT_EQ(unexpectedStatusMessage(422, envelope("validation_error")),
              TransportError::serverError("The request could not be processed."));
    // A token counts as expired only when status 401 and code token_expired come together. The
    // three false cases break one condition each: another code, another status, no envelope.
    EXPECT_FALSE(isExpiredToken(401, envelope("invalid_token")));
    EXPECT_FALSE(isExpiredToken(403, envelope("token_expired")));
    EXPECT_FALSE(isExpiredToken(401, std::nullopt));
    EXPECT_TRUE(isExpiredToken(401, envelope("token_expired")));
}

TEST(GatewayErrorCode, ReadsKnownCodesAndKeepsOthers) {
    EXPECT_EQ(GatewayErrorCode::fromRaw("token_expired").kind(), GatewayErrorCode::Kind::tokenExpired);
    // Codes are matched with regard to case. A code that is not known still keeps its raw
    // spelling, so nothing the service sent is lost.
    const auto other = GatewayErrorCode::fromRaw("Token_Expired");
    EXPECT_EQ(other.kind(), GatewayErrorCode::Kind::unknown);
    EXPECT_EQ(other.rawValue(), "Token_Expired");
    EXPECT_EQ(GatewayErrorCode::message("chunk_too_large"), "That recording is too large to send. Try a shorter one.");
    EXPECT_EQ(GatewayErrorCode::message("invalid_credentials"), "Your session is no longer valid. Please sign in again.");
    EXPECT_EQ(GatewayErrorCode::message("nope"), "Something went wrong. Please try again.");
}

TEST(GatewayErrorEnvelope, DecodesOnlyTheFullShape) {
    // The extra member "x" does no harm; only the members the envelope needs are looked at.
    EXPECT_EQ(GatewayErrorEnvelope::decode(R"({"error":{"code":"c","message":"m"},"x":1})"),
              (GatewayErrorEnvelope{{"c", "m"}}));
    EXPECT_EQ(GatewayErrorEnvelope::decode(""), std::nullopt);
    // There is no half-filled envelope: a missing message, an error that is not an object, or text
    // that is not JSON gives nullopt.
    EXPECT_EQ(GatewayErrorEnvelope::decode(R"({"error":{"code":"c"}})"), std::nullopt);
    EXPECT_EQ(GatewayErrorEnvelope::decode(R"({"error":"c"})"), std::nullopt);
    EXPECT_EQ(GatewayErrorEnvelope::decode("<html>"), std::nullopt);
}

TEST(GatewayConfiguration, ValidatesTheAddress) {
    using K = GatewayConfigurationError::Kind;
    // Holds the numeric settings still, so that only the address and the insecure flag vary
    // between the checks.
    auto make = [](const char* url, bool insecure = false) {
        return GatewayConfiguration::make(QUrl(url), 30, 60, 3, 110, insecure);
    };
    // The case of the scheme does not matter. QUrl lower-cases it, which is also why the refusal
    // of "FTP" below reports "ftp".
    EXPECT_TRUE(make("HTTPS://gw.example").has_value());
    EXPECT_EQ(make("http://gw.example").error(), (GatewayConfigurationError{K::unsupportedScheme, "http"}));
    EXPECT_TRUE(make("http://gw.example", true).has_value());
    EXPECT_EQ(make("FTP://gw.example").error(), (GatewayConfigurationError{K::unsupportedScheme, "ftp"}));
    // Three slashes leave the host empty, so the path follows the scheme directly.
    EXPECT_EQ(make("https:///path").error().kind, K::missingHost);
    // Without a scheme QUrl reads the whole text as a relative path. The host is missing as well,
    // but the scheme is what gets reported.
    EXPECT_EQ(make("gw.example/path").error().kind, K::missingScheme);
}

TEST(GatewayConfiguration, BuildsAddressesUnderTheBasePath) {
    auto c = *GatewayConfiguration::make(QUrl("https://gw.example/base"), 30, 60, 3, 110, false);
    EXPECT_EQ(c.authURL("apple").toString(), "https://gw.example/base/v1/auth/apple");
    EXPECT_EQ(c.transcribeSessionsURL().toString(), "https://gw.example/base/v1/transcribe/sessions");
    EXPECT_EQ(c.chunkURL("s1", 7).toString(), "https://gw.example/base/v1/transcribe/sessions/s1/chunks?seq=7");
    EXPECT_EQ(c.finalizeURL("s1").toString(), "https://gw.example/base/v1/transcribe/sessions/s1/finalize");
    // A base path of just "/" must not double the slash: the result has "/v1/edit", not
    // "//v1/edit".
    auto root = *GatewayConfiguration::make(QUrl("https://gw.example/"), 30, 60, 3, 110, false);
    EXPECT_EQ(root.editURL().toString(), "https://gw.example/v1/edit");
}
