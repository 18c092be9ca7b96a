/*
 * Copies answers, applies a repeating key to their data and writes error reasons to a stream. A
 * copy gets an Error of its own but shares the data string, so xorWithKey fills a new string and
 * points this answer alone at it.
 */
#include "engine/storage/response.hpp"

#include <ostream>

namespace navgl {

Response::Error::Error(Reason reason_, std::string message_, std::optional<Timestamp> retryAfter_)
    : reason(reason_), message(std::move(message_)), retryAfter(std::move(retryAfter_)) {}

// Spelled out because the unique_ptr in `error` can't be copied. A field added to Response must be
// added here too, or copies and copy assignments would carry its default.
Response::Response(const Response& other)
    : error(other.error ? std::make_unique<Error>(*other.error) : nullptr),
      noContent(other.noContent),
      notModified(other.notModified),
      mustRevalidate(other.mustRevalidate),
      local(other.local),
      data(other.data),
      modified(other.modified),
      expires(other.expires),
      etag(other.etag),
      tileRedirect(other.tileRedirect) {}

Response& Response::operator=(const Response& other) {
    if (this != &other) {
        // Copying first means an allocation that throws leaves this answer as it was; the move
        // can't throw.
        Response copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Response::xorWithKey(const std::vector<uint8_t>& key) {
    // An empty key must stop here: i % n would divide by zero.
    if (error || notModified || !data || key.empty() || data->empty()) {
        return;
    }
    auto transformed = std::make_shared<std::string>(*data);
    const std::size_t n = key.size();
    // With the key bytes 1, 2 the text "ABC" (65, 66, 67) becomes 64, 64, 66, or "@@B"; a second
    // pass gives "ABC" again.
    for (std::size_t i = 0; i < transformed->size(); ++i) {
        (*transformed)[i] = static_cast<char>(static_cast<uint8_t>((*transformed)[i]) ^ key[i % n]);
    }
    data = std::move(transformed);
}

std::ostream& operator<<(std::ostream& os, Response::Error::Reason reason) {
    switch (reason) {
    case Response::Error::Reason::Success: return os << "Response::Error::Reason::Success";
    case Response::Error::Reason::NotFound: return os << "Response::Error::Reason::NotFound";
    case Response::Error::Reason::Server: return os << "Response::Error::Reason::Server";
    case Response::Error::Reason::Connection: return os << "Response::Error::Reason::Connection";
    case Response::Error::Reason::RateLimit: return os << "Response::Error::Reason::RateLimit";
    case Response::Error::Reason::Other: return os << "Response::Error::Reason::Other";
    case Response::Error::Reason::NotFoundInFileOnlyMode:
        return os << "Response::Error::Reason::NotFoundInFileOnlyMode";
    }
    return os;
}

} // namespace navgl
