// Marks the names that a client library makes visible to its callers.
#pragma once

// The client libraries are built with hidden visibility; only names marked here are exported.
#define PELVORIA_CLIENT_EXPORT __attribute__((visibility("default")))
