// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The provider's own TLS certificate.
#pragma once

#include <filesystem>
#include <string>

// Makes sure `folder` holds cert.pem, a self-signed leaf certificate (not a
// CA) for 127.0.0.1 and localhost, and key.pem, its private key readable by
// the owner only. A pair that is missing, unreadable, mismatched, expiring
// within 30 days or whose key others can read is replaced by a new one.
// Returns "" on success, else what went wrong.
std::string EnsureCertificate(const std::filesystem::path& folder);
