#include "app/nmea/decode_errors.hpp"

#include "app/nmea/nmea0183.hpp"

#include <cstdio>
#include <stdexcept>

namespace nmea {

void writeDiagnosticToStdout(const std::string& line) {
    std::string out = line;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

std::optional<std::string> describeDecodeError(std::exception_ptr error, std::string_view sentence) {
    auto tail = [&] { return " for sentence: [" + std::string(sentence) + "]"; };
    try {
        std::rethrow_exception(error);
    } catch (const nmea0183::unknown_sentence& e) {
        return std::string("NMEA unknown: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("NMEA/AIS runtime_error: ") + e.what() + tail();
    } catch (const std::out_of_range& e) {
        return std::string("NMEA/AIS out_of_range: ") + e.what() + tail();
    } catch (const std::exception& e) {
        return std::string("NMEA/AIS error: ") + e.what() + tail();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace nmea
