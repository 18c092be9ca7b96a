// Peak memory and time of drawing a large GeoJSON document: render_scene
// draws one picture of a style whose only source is a generated document
// (depth areas, contour lines and buoys, each with properties of every
// kind) read from a file. Each run is a process of its own, so its peak
// resident size is the document's whole cost plus the program's own (shown
// by the "0 MB" run over a document of just three features, one of each
// kind, in the picture: Qt, Mesa and its compiled shaders, the map). With --old, a second render_scene (the
// engine before a change) runs beside this build's, alternately on the same
// documents, and both are printed with whether their pictures are the same.
//
//   geojson_memory_benchmark [--old RENDER_SCENE] [--runs N] [--megabytes A,B,...] [--keep DIR]
//
// Needs a display, as render_scene does (scripts/run-gl-test.sh gives one).
// GDAL's ogrinfo (`ogrinfo -ro -al -so`) reads each document too, in turn
// with the others, and its peak resident size is the peer's.
// Defaults: 5 runs, documents of 12.5, 25, 50 and 100 MB. The goal: a peak
// of at most three times ogrinfo's at 50 MB and four times at 100 MB and
// above, 2.3 s for 50 MB, growing linearly. The program's own part weighs
// most on the small documents.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// A number as JSON writes it, whatever the locale.
void putNumber(std::string& out, double value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, result.ptr);
}

void putInteger(std::string& out, long long value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void putPosition(std::string& out, double lon, double lat) {
    out += '[';
    putNumber(out, lon, 6);
    out += ',';
    putNumber(out, lat, 6);
    out += ']';
}

// A feature collection of about `bytes` bytes, the same for the same size:
// in turn a depth area (a 25-point polygon), a contour line (16 points) and
// a buoy (a point with a nested object and a list).
std::string makeDocument(std::size_t bytes) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0, 1);
    auto between = [&](double a, double b) { return a + (b - a) * unit(random); };
    static const char* const kinds[] = {"DEPARE", "LNDARE", "SEAARE"};
    static const char* const colours[] = {"red", "green", "yellow"};
    std::string out = R"({"type":"FeatureCollection","features":[)";
    out.reserve(bytes + 4096);
    for (long long i = 0; i < 3 || out.size() < bytes; ++i) {
        if (i) out += ',';
        out += R"({"type":"Feature","id":)";
        putInteger(out, i);
        // The first of each kind lies in the picture, so that even the
        // smallest document draws every layer.
        const bool centre = i < 3;
        const double lon = centre ? 11.0 + 0.01 * double(i) : between(0, 30);
        const double lat = centre ? 55.0 : between(50, 62);
        switch (i % 3) {
        case 0: {
            out += R"(,"properties":{"name":"Area )";
            putInteger(out, i);
            out += R"(","kind":")";
            out += kinds[i % 7 % 3];
            out += R"(","depth_min":)";
            putNumber(out, between(0, 50), 1);
            out += R"(,"depth_max":)";
            putInteger(out, i % 60);
            out += R"(,"visible":)";
            out += i % 5 ? "true" : "false";
            out += R"(,"note":null},"geometry":{"type":"Polygon","coordinates":[[)";
            const double r = between(0.005, 0.03);
            std::string first;
            for (int j = 0; j < 24; ++j) {
                const double a = 2 * pi * j / 24;
                const std::size_t at = out.size();
                putPosition(out, lon + r * std::cos(a) * between(0.8, 1.2), lat + r * 0.6 * std::sin(a) * between(0.8, 1.2));
                if (j == 0) first = out.substr(at);
                out += ',';
            }
            out += first + "]]}}";
            break;
        }
        case 1: {
            out += R"(,"properties":{"depth":)";
            putInteger(out, i % 100);
            out += R"(,"kind":"DEPCNT","ref":)";
            putInteger(out, -i);
            out += R"(,"quality":)";
            putNumber(out, unit(random), 12);
            out += R"(},"geometry":{"type":"LineString","coordinates":[)";
            for (int j = 0; j < 16; ++j) {
                if (j) out += ',';
                putPosition(out, lon + 0.004 * j, lat + 0.002 * j * between(-1, 1));
            }
            out += "]}}";
            break;
        }
        default:
            out += R"(,"properties":{"name":"Buoy )";
            putInteger(out, i);
            out += R"(","colour":")";
            out += colours[i / 3 % 3];
            out += R"(","height":)";
            putNumber(out, between(0, 10), 2);
            out += R"(,"light":{"period":)";
            putInteger(out, i % 10);
            out += R"x(,"character":"Fl(2)"},"tags":["a",)x";
            putInteger(out, i % 4);
            out += R"(,true]},"geometry":{"type":"Point","coordinates":)";
            putPosition(out, lon, lat);
            out += "}}";
        }
    }
    out += "]}";
    return out;
}

// Areas coloured by kind and faded by depth, contours coloured by depth,
// buoys sized by height: what is drawn depends on the properties.
std::string makeStyle(const std::string& documentPath) {
    return R"({"version": 8, "center": [11, 55], "zoom": 9,
 "sources": {"d": {"type": "geojson", "data": "file://)" +
           documentPath + R"("}},
 "layers": [
  {"id": "bg", "type": "background", "paint": {"background-color": "#dde8f0"}},
  {"id": "areas", "type": "fill", "source": "d", "filter": ["==", "$type", "Polygon"],
   "paint": {"fill-color": {"property": "kind", "type": "categorical",
                            "stops": [["DEPARE", "#6fa8dc"], ["LNDARE", "#c9b77a"], ["SEAARE", "#a0c4a0"]]},
             "fill-opacity": {"property": "depth_max", "stops": [[0, 0.9], [60, 0.3]]}}},
  {"id": "lines", "type": "line", "source": "d", "filter": ["all", ["==", "kind", "DEPCNT"], ["<", "ref", -10]],
   "paint": {"line-color": {"property": "depth", "stops": [[0, "#000080"], [100, "#80ff80"]]}, "line-width": 1}},
  {"id": "points", "type": "circle", "source": "d", "filter": ["all", ["has", "colour"], ["has", "light"]],
   "paint": {"circle-radius": {"property": "height", "stops": [[0, 1], [10, 4]]},
             "circle-color": {"property": "colour", "type": "identity"}}}
 ]})";
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out.flush());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Run {
    double peakMiB = 0;
    double seconds = 0;
    bool ok = false;
};

// One process; its peak resident size from the kernel.
Run runProcess(const std::vector<std::string>& arguments) {
    Run run;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0; // KiB on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run draw(const std::string& program, const std::string& style, const std::string& png, const std::string& assets) {
    return runProcess({program, style, png, "--assets", assets, "--timeout", "120"});
}

const char kOgrinfo[] = "/usr/bin/ogrinfo";

Run ogrinfo(const std::string& document) { return runProcess({kOgrinfo, "-ro", "-al", "-so", document}); }

// The goal's multiple of ogrinfo's peak for a document of this size; 0 where
// none is set.
double ogrinfoGoal(double megabytes) { return megabytes >= 100 ? 4 : megabytes >= 50 ? 3 : 0; }

double median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::optional<std::vector<double>> numberList(const std::string& text) {
    std::vector<double> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        double value = 0;
        const char* first = text.data() + at;
        const char* last = text.data() + comma;
        const auto result = std::from_chars(first, last, value);
        if (result.ec != std::errc() || result.ptr != last || !(value > 0) || value > 2000) return std::nullopt;
        out.push_back(value);
        at = comma + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string oldProgram;
    std::string keep;
    int runs = 5;
    std::vector<double> megabytes{12.5, 25, 50, 100};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--old" && hasValue) {
            oldProgram = argv[++i];
        } else if (arg == "--keep" && hasValue) {
            keep = argv[++i];
        } else if (arg == "--runs" && hasValue) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 100) {
                std::fprintf(stderr, "geojson_memory_benchmark: --runs wants 1 to 100\n");
                return 2;
            }
        } else if (arg == "--megabytes" && hasValue) {
            const auto list = numberList(argv[++i]);
            if (!list) {
                std::fprintf(stderr, "geojson_memory_benchmark: --megabytes wants sizes above 0, comma-separated\n");
                return 2;
            }
            megabytes = *list;
        } else {
            std::fprintf(stderr, "usage: geojson_memory_benchmark [--old RENDER_SCENE] [--runs N] "
                                 "[--megabytes A,B,...] [--keep DIR]\n");
            return 2;
        }
    }
    if (access(kOgrinfo, X_OK) != 0) {
        std::fprintf(stderr, "geojson_memory_benchmark: no %s (Debian's gdal-bin)\n", kOgrinfo);
        return 2;
    }
    if (!oldProgram.empty() && access(oldProgram.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "geojson_memory_benchmark: no program %s\n", oldProgram.c_str());
        return 2;
    }

    char pattern[] = "/tmp/geojson-memory-XXXXXX";
    std::string dir = keep;
    if (dir.empty()) {
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "geojson_memory_benchmark: cannot make a temporary folder\n");
            return 1;
        }
        dir = pattern;
    }

    struct Program {
        std::string name, path;
    };
    std::vector<Program> programs;
    if (!oldProgram.empty()) programs.push_back({"old", oldProgram});
    programs.push_back({"new", RENDER_SCENE_PROGRAM});

    struct Row {
        double megabytes;
        std::size_t bytes;
        std::map<std::string, std::vector<double>> peaks, seconds;
        std::vector<double> ogrinfoPeaks;
        bool samePicture = true;
        bool failed = false;
    };
    std::vector<Row> rows;
    std::vector<double> sizes{0};
    sizes.insert(sizes.end(), megabytes.begin(), megabytes.end());
    for (const double mb : sizes) {
        Row row;
        row.megabytes = mb;
        std::string document = makeDocument(std::size_t(mb * 1e6));
        row.bytes = document.size();
        char name[64];
        std::snprintf(name, sizeof name, "%g", mb);
        const std::string docPath = dir + "/document-" + name + ".geojson";
        const std::string stylePath = dir + "/style-" + name + ".json";
        if (!writeFile(docPath, document) || !writeFile(stylePath, makeStyle(docPath))) {
            std::fprintf(stderr, "geojson_memory_benchmark: cannot write into %s\n", dir.c_str());
            return 1;
        }
        // A child's peak counts the pages it shares with this process from
        // the fork until its exec: the document goes before any child starts,
        // so that the peaks are the programs' own.
        std::string().swap(document);
        std::map<std::string, std::string> pictures;
        const int count = mb > 0 ? runs : 1;
        for (int r = 0; r < count; ++r) {
            if (mb > 0) {
                const Run peer = ogrinfo(docPath);
                if (peer.ok) {
                    row.ogrinfoPeaks.push_back(peer.peakMiB);
                } else {
                    std::fprintf(stderr, "geojson_memory_benchmark: %s failed on the %s MB document\n", kOgrinfo, name);
                    row.failed = true;
                }
            }
            for (const Program& program : programs) {
                const std::string png = dir + "/picture-" + name + "-" + program.name + ".png";
                const Run run = draw(program.path, stylePath, png, QOV_ASSETS_DIR);
                if (!run.ok) {
                    std::fprintf(stderr, "geojson_memory_benchmark: %s failed on the %s MB document\n",
                                 program.path.c_str(), name);
                    row.failed = true;
                    continue;
                }
                row.peaks[program.name].push_back(run.peakMiB);
                row.seconds[program.name].push_back(run.seconds);
                if (r == 0) pictures[program.name] = readFile(png);
            }
        }
        if (pictures.size() == 2) row.samePicture = pictures["old"] == pictures["new"];
        std::remove(docPath.c_str());
        rows.push_back(std::move(row));
    }

    std::printf("Medians of %d runs (min-max); peak = peak resident size of the render_scene process.\n", runs);
    std::printf("%-8s %-4s %10s %17s %8s %14s %12s %10s %8s  %-9s %s\n", "size MB", "", "peak MiB", "(min-max)",
                "x size", "x size, above", "ogrinfo MiB", "x ogrinfo", "time s", "picture", "goal");
    const Row& empty = rows.front();
    bool met = true;
    for (const Row& row : rows) {
        for (const Program& program : programs) {
            const auto peaks = row.peaks.find(program.name);
            if (peaks == row.peaks.end()) continue;
            const double peak = median(peaks->second);
            const double size = double(row.bytes) / (1024.0 * 1024.0);
            const double base = median(empty.peaks.at(program.name));
            const auto [low, high] = std::minmax_element(peaks->second.begin(), peaks->second.end());
            char ratio[32] = "-", ratioAbove[32] = "-", peer[32] = "-", ratioPeer[32] = "-";
            const double peerPeak = median(row.ogrinfoPeaks);
            if (row.megabytes > 0) {
                std::snprintf(ratio, sizeof ratio, "%.2f", peak / size);
                std::snprintf(ratioAbove, sizeof ratioAbove, "%.2f", (peak - base) / size);
                if (peerPeak > 0) {
                    std::snprintf(peer, sizeof peer, "%.1f", peerPeak);
                    std::snprintf(ratioPeer, sizeof ratioPeer, "%.2f", peak / peerPeak);
                }
            }
            const double seconds = median(row.seconds.at(program.name));
            // At most the goal's multiple of ogrinfo's peak where one is set;
            // 2.3 s for 50 MB, in proportion for other sizes.
            const double multiple = ogrinfoGoal(row.megabytes);
            const bool memoryGoal = multiple == 0 || (peerPeak > 0 && peak / peerPeak <= multiple);
            const bool goal = memoryGoal && seconds <= 2.3 * row.megabytes / 50;
            const bool counts = program.name == "new" && row.megabytes > 0;
            std::printf("%-8g %-4s %10.1f %8.1f-%-8.1f %8s %14s %12s %10s %8.2f  %-9s %s\n", row.megabytes,
                        program.name.c_str(), peak, *low, *high, ratio, ratioAbove, peer, ratioPeer, seconds,
                        programs.size() < 2 ? "-" : row.samePicture ? "same" : "DIFFERENT",
                        row.megabytes > 0 ? (goal ? "met" : "not met") : "-");
            if (counts && row.megabytes >= 50) met = met && goal;
        }
    }
    std::printf("\n\"x size, above\": the peak above the three-feature document's (\"0\"), per byte of the "
                "document.\n");
    std::printf("Goal: peak <= 3x ogrinfo's at 50 MB and <= 4x at 100 MB and above, at most 2.3 s per 50 MB; "
                "new, 50 MB and above: %s\n",
                met ? "met" : "not met");
    bool failed = false;
    for (const Row& row : rows) failed = failed || row.failed || !row.samePicture;
    if (keep.empty()) {
        for (const Row& row : rows) {
            char name[64];
            std::snprintf(name, sizeof name, "%g", row.megabytes);
            std::remove((dir + "/style-" + name + ".json").c_str());
            for (const Program& program : programs)
                std::remove((dir + "/picture-" + name + "-" + program.name + ".png").c_str());
        }
        rmdir(dir.c_str());
    }
    return failed ? 1 : 0;
}
