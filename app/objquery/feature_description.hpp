#pragma once

// Descriptions of charted features in words: for the object classes the
// dictionary knows, the values of the class's attributes in a fixed order,
// each turned into words and joined with " : ".

#include "engine/base/nearby_feature.hpp"

#include <functional>
#include <string>

namespace qov::objquery {

// How depths, heights and clearances are written: the user's depth offset
// (metres) and the text of a value in metres in the user's depth unit
// (two decimals, a blank and the unit label). The settings object provides
// both; the default writes metres.
struct DepthTextFormat {
    float offsetMetres = 0;
    std::function<std::string(double metres)> formatDepth;

    static DepthTextFormat metres(float offset = 0);
    // The offset counts when its size is at least 0.0001 m.
    bool offsetApplies() const;
    std::string format(double metres) const;
};

// How the texts a chart holds (names, notes, an unknown class's acronym)
// stand among the program's own words: as written (for the program that
// embeds the map, the logs and the tests of the words), or each set apart by
// qov::isolatedText for a line the window shows, so that right-to-left
// letters or a direction override the chart leaves open keep to their value
// and the separators, figures and names after it stay in their order.
enum class ChartValues { AsWritten, Isolated };

// A text of the chart, in UTF-8, as `values` sets it into a line.
std::string chartValueText(const std::string& value, ChartValues values);

// The description of a feature of a known class (true; the text may be
// empty), or false with an empty text for any other class.
bool describeChartFeature(const navgl::NearbyFeature& feature, std::string& text,
                          const DepthTextFormat& depths, ChartValues values = ChartValues::AsWritten);

// Attribute readers. An integer is read as strtol does with base 10 (leading
// blanks, a sign, digits up to the first other character); no digit, a value
// outside 32 bits or -1 count as absent (-1 returned).
int readIntAttribute(const navgl::NearbyFeature& feature, const std::string& key, bool& present);
// A present, non-empty text.
std::string readTextAttribute(const navgl::NearbyFeature& feature, const std::string& key, bool& present);
// The feature's depth in the user's unit, with the offset applied and shown
// when it counts; empty when the key is absent.
std::string readDepthAttribute(const navgl::NearbyFeature& feature, const std::string& key, bool& present,
                               const DepthTextFormat& depths);

// The acronyms of the classes the dictionary knows, in its order.
const std::vector<std::string>& describedClasses();

} // namespace qov::objquery
