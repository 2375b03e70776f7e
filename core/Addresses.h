#pragma once

#include <QString>
#include <QUrl>

// Credentials (bearer tokens) travel only over TLS, or in plain text to this machine for local development.
namespace orvelle::addresses {

// "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool isLoopbackHost(const QString& host);
// True for https/wss, and for http/ws to a loopback host; false for every other address.
bool mayCarryCredentials(const QUrl& url);
// An address from a service that the desktop may open: a web page, https with a host. Anything else
// (file:, smb:, any scheme a local handler registered) is never handed to the desktop.
bool isWebPage(const QUrl& url);

}  // namespace orvelle::addresses
