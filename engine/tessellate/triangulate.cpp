#include "engine/tessellate/triangulate.hpp"

#include "engine/base/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace navgl {
namespace tessellate {

namespace {

template <class R>
double area2(const R& ring) {
    const size_t n = ring.size();
    double sum = 0;
    for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++)
        sum += double(ring[j].x) * double(ring[i].y) - double(ring[i].x) * double(ring[j].y);
    return sum;
}

} // namespace

double signedArea2(const Ring& ring) {
    return area2(ring);
}

namespace {

// Every ring is kept as a circular doubly linked list of nodes (indices into
// one vector, so splitting and cloning never invalidate anything). Rings are
// oriented counter-clockwise in a y-up frame: the inside lies to the left of
// every edge, and a left turn (positive cross product) is a convex vertex.
struct Node {
    // Left as it is: linkRing makes room for a ring at once and fills in
    // every member itself.
    Node() {}
    Node(uint32_t index, double px, double py)
        : i(index), slot(-1), x(px), y(py), prev(-1), next(-1), prevZ(-1), nextZ(-1), z(0), reflex(false) {}

    uint32_t i;    // index of the input vertex
    int32_t slot;  // place in the list of reflex vertices, or -1
    double x, y;
    int32_t prev, next;
    int32_t prevZ, nextZ;  // neighbours in z-order (hashed rings only)
    uint32_t z;
    bool reflex;  // turns right or goes straight on, when just linked (see linkRing)
};
static_assert(sizeof(Node) == 48, "nodes stay small");

constexpr size_t kHashThreshold = 80;
// Budget of edge tests for the diagonal search of split rings: a ring that
// cannot be split within it is left untriangulated rather than stall a worker.
constexpr uint64_t kSplitBudget = 40'000'000;

struct Task {
    int32_t ear;
    int pass;
};

// Whether one of the `size` listed vertices (xs, ys, padded to a whole
// number of lanes) blocks the ear a-b-c (counter-clockwise): lies in its
// triangle or on its edges and is not at one of its ends. `Lanes` is a
// vector of T, `Mask` the integer vector of its comparisons; inlined into
// each caller, so that it takes the caller's instruction set.
template <class Lanes, class Mask, class T>
__attribute__((always_inline)) inline bool blocksInLanes(const T* xs, const T* ys, std::size_t size, T eax, T eay,
                                                         T ebx, T eby, T ecx, T ecy) {
    constexpr std::size_t lanes = sizeof(Lanes) / sizeof(T);
    const Lanes ax = Lanes{} + eax, ay = Lanes{} + eay, bx = Lanes{} + ebx;
    const Lanes by = Lanes{} + eby, cx = Lanes{} + ecx, cy = Lanes{} + ecy;
    const Lanes abx = bx - ax, aby = by - ay, bcx = cx - bx, bcy = cy - by, cax = ax - cx, cay = ay - cy;
    Mask blocked = Mask{};
    for (std::size_t k = 0; k < size; k += lanes) {
        Lanes px, py;
        std::memcpy(&px, xs + k, sizeof px);
        std::memcpy(&py, ys + k, sizeof py);
        const Mask end = (px == ax) & (py == ay);
        const Mask otherEnd = (px == cx) & (py == cy);
        const Mask inside = (abx * (py - ay) - aby * (px - ax) >= 0) & (bcx * (py - by) - bcy * (px - bx) >= 0) &
                            (cax * (py - cy) - cay * (px - cx) >= 0);
        blocked |= inside & ~(end | otherEnd);
    }
    const Mask none = Mask{};
    return std::memcmp(&blocked, &none, sizeof none) != 0;
}

// The test of reflexBlocksNarrow, eight vertices at a time, for processors
// that have AVX2 (most x86 ones of the last ten years); the list is padded to
// eight.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define NAVGL_TRIANGULATE_AVX2 1
__attribute__((target("avx2"))) bool blocksEightAtATime(const float* xs, const float* ys, std::size_t size,
                                                        float eax, float eay, float ebx, float eby, float ecx,
                                                        float ecy) {
    typedef float Eight __attribute__((vector_size(32)));
    typedef int32_t Mask __attribute__((vector_size(32)));
    return blocksInLanes<Eight, Mask>(xs, ys, size, eax, eay, ebx, eby, ecx, ecy);
}

// Asked once, when the library is loaded.
const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool kHaveAvx2Fma = kHaveAvx2 && __builtin_cpu_supports("fma");
#endif

// Working memory kept per thread between calls, so that a tile of thousands
// of small polygons does not allocate per polygon.
struct Scratch {
    std::vector<Node> nodes;
    std::vector<Task> tasks;
    std::vector<int32_t> order;
    std::vector<int32_t> holes;
    // The reflex vertices of a ring: positions and nodes, one list each.
    std::vector<double> reflexX, reflexY;
    std::vector<float> reflexXf, reflexYf;
    std::vector<int32_t> reflexNode;
};

class Triangulator {
public:
    Triangulator(std::vector<uint32_t>& out, Scratch& scratch)
        : out_(out), nodes_(scratch.nodes), tasks_(scratch.tasks), scratch_(scratch.order), holes_(scratch.holes),
          reflexX_(scratch.reflexX), reflexY_(scratch.reflexY), reflexXf_(scratch.reflexXf),
          reflexYf_(scratch.reflexYf), reflexNode_(scratch.reflexNode) {
        nodes_.clear();
        tasks_.clear();
    }

    // Rings is a list of rings of points with x and y members.
    template <class Rings>
    void run(const Rings& rings, bool alwaysHash) {
        if (rings.empty()) return;
        size_t total = 0;
        for (const auto& r : rings) total += r.size();
        if (total < 3 || total > std::numeric_limits<uint32_t>::max()) return;
        nodes_.reserve(total + 2 * rings.size() + 16);
        out_.reserve(out_.size() + 3 * (total + 2 * rings.size()));

        int32_t outer = linkRing(rings[0], 0, true);
        if (outer < 0) return;
        const bool outerFresh = linkedClean_;
        uint32_t offset = uint32_t(rings[0].size());
        std::vector<int32_t>& holes = holes_;
        holes.clear();
        for (size_t h = 1; h < rings.size(); ++h) {
            const int32_t list = linkRing(rings[h], offset, false);
            offset += uint32_t(rings[h].size());
            if (list >= 0 && node(list).next != list && node(list).prev != node(list).next)
                holes.push_back(leftmost(list));
        }
        if (alwaysHash || nodes_.size() > kHashThreshold) {
            hashing_ = true;
            double minX = nodes_[0].x, minY = nodes_[0].y, maxX = minX, maxY = minY;
            for (const Node& n : nodes_) {
                minX = std::min(minX, n.x);
                minY = std::min(minY, n.y);
                maxX = std::max(maxX, n.x);
                maxY = std::max(maxY, n.y);
            }
            minX_ = minX;
            minY_ = minY;
            const double size = std::max(maxX - minX, maxY - minY);
            invSize_ = size > 0 ? 32767.0 / size : 0;
        } else {
            using Coordinate = std::decay_t<decltype(rings[0][0].x)>;
            narrow_ = fitsFloat(std::is_integral_v<Coordinate>);
        }
        std::sort(holes.begin(), holes.end(), [&](int32_t a, int32_t b) {
            const Node& A = node(a);
            const Node& B = node(b);
            return A.x < B.x || (A.x == B.x && A.y < B.y);
        });
        for (int32_t h : holes) outer = eliminateHole(h, outer);
        clipEars(outer, outerFresh && holes.empty() && !hashing_);
    }

private:
    Node& node(int32_t i) { return nodes_[size_t(i)]; }

    static double cross(const Node& a, const Node& b, const Node& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    double cross(int32_t a, int32_t b, int32_t c) { return cross(node(a), node(b), node(c)); }
    static bool equals(const Node& a, const Node& b) { return a.x == b.x && a.y == b.y; }
    bool equals(int32_t a, int32_t b) { return equals(node(a), node(b)); }

    int32_t insertNode(uint32_t i, double x, double y, int32_t last) {
        const int32_t id = int32_t(nodes_.size());
        nodes_.push_back(Node(i, x, y));
        Node& n = nodes_.back();
        if (last < 0) {
            n.prev = n.next = id;
        } else {
            n.next = node(last).next;
            n.prev = last;
            node(node(last).next).prev = id;
            node(last).next = id;
        }
        return id;
    }

    void removeNode(int32_t p) {
        Node& n = node(p);
        node(n.next).prev = n.prev;
        node(n.prev).next = n.next;
        if (n.prevZ >= 0) node(n.prevZ).nextZ = n.nextZ;
        if (n.nextZ >= 0) node(n.nextZ).prevZ = n.prevZ;
        n.prevZ = n.nextZ = -1;
    }

    // Links a ring in the wanted orientation, drops a closing point and cleans
    // it; answers a node of the ring or -1.
    template <class R>
    int32_t linkRing(const R& ring, uint32_t offset, bool counterClockwise) {
        linkedClean_ = false;
        if (ring.empty()) return -1;
        const std::size_t n = ring.size();
        const std::size_t base = nodes_.size();
        nodes_.resize(base + n);
        Node* nodes = nodes_.data() + base;
        // Linked as given while the area is summed (in the order of area2),
        // and while it is seen whether any point lies on a line with its
        // neighbours, as filterPoints would drop it (in whole numbers that
        // does not depend on the direction, which is only known at the end).
        double area = 0, lastX = double(ring[n - 1].x), lastY = double(ring[n - 1].y);
        double x = double(ring[0].x), y = double(ring[0].y);
        bool clean = std::is_integral_v<std::decay_t<decltype(ring[0].x)>>;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t after = k + 1 < n ? k + 1 : 0;
            const double nextX = double(ring[after].x), nextY = double(ring[after].y);
            Node& node = nodes[k];
            node.i = offset + uint32_t(k);
            node.slot = -1;
            node.prevZ = node.nextZ = -1;
            node.z = 0;
            node.x = x;
            node.y = y;
            node.prev = int32_t(base + k) - 1;  // the first one's is set below
            node.next = int32_t(base + after);
            area += lastX * y - x * lastY;
            const double turn = (x - lastX) * (nextY - lastY) - (y - lastY) * (nextX - lastX);
            // (A point equal to its successor is on a line with it too.)
            clean &= turn != 0;
            node.reflex = turn <= 0;
            lastX = x;
            lastY = y;
            x = nextX;
            y = nextY;
        }
        nodes[0].prev = int32_t(base + n - 1);
        // A coordinate that is not finite makes the area so too (as does one
        // so large that the products overflow): such a ring is dropped.
        if (!std::isfinite(area)) {
            nodes_.resize(base);
            return -1;
        }
        if ((area > 0) != counterClockwise) {
            // The other way round: node k takes the ring's point n - 1 - k.
            for (std::size_t k = 0, m = n - 1; k < m; ++k, --m) {
                std::swap(nodes[k].i, nodes[m].i);
                std::swap(nodes[k].x, nodes[m].x);
                std::swap(nodes[k].y, nodes[m].y);
                std::swap(nodes[k].reflex, nodes[m].reflex);
            }
            // In whole numbers a turn the other way round is exactly the
            // opposite, and none is straight in a clean ring.
            for (std::size_t k = 0; k < n; ++k) nodes[k].reflex = !nodes[k].reflex;
        }
        int32_t last = int32_t(base + n - 1);
        // Nothing to drop: what filterPoints would answer. The ring is then
        // still nodes base to base + n - 1 with their turns noted.
        linkedClean_ = clean && n >= 3;
        if (linkedClean_) return last;
        if (last >= 0 && node(last).next != last && equals(last, node(last).next)) {
            const int32_t next = node(last).next;
            removeNode(last);
            last = next;
        }
        return filterPoints(last, -1);
    }

    // Drops repeated points and points on a straight line between their
    // neighbours; answers a node of what is left.
    int32_t filterPoints(int32_t start, int32_t end) {
        if (start < 0) return start;
        if (end < 0) end = start;
        const Node* nodes = nodes_.data();
        int32_t p = start;
        bool again;
        do {
            again = false;
            const Node& n = nodes[p];
            const int32_t next = n.next;
            if (next == p) break;
            if (equals(n, nodes[next]) || cross(nodes[n.prev], n, nodes[next]) == 0) {
                const int32_t prev = n.prev;
                removeNode(p);
                p = end = prev;
                if (p == node(p).next) break;
                again = true;
            } else {
                p = next;
            }
        } while (again || p != end);
        return end;
    }

    int32_t leftmost(int32_t start) {
        int32_t p = start, best = start;
        do {
            const Node& n = node(p);
            const Node& b = node(best);
            if (n.x < b.x || (n.x == b.x && n.y < b.y)) best = p;
            p = n.next;
        } while (p != start);
        return best;
    }

    // Joins the hole (given by its leftmost node) to the outer ring.
    int32_t eliminateHole(int32_t hole, int32_t outer) {
        const int32_t bridge = findHoleBridge(hole, outer);
        if (bridge < 0) return outer;  // the hole lies outside the ring: nothing to cut out
        const int32_t bridgeReverse = splitPolygon(bridge, hole);
        filterPoints(bridgeReverse, node(bridgeReverse).next);
        return filterPoints(bridge, node(bridge).next);
    }

    // A node of the outer ring that the hole's leftmost node can see: the
    // nearest edge to the left of it is found by a ray, and among the
    // vertices in the triangle between the hole, the hit and the hit edge's
    // left end the one closest in angle to the ray is taken.
    int32_t findHoleBridge(int32_t hole, int32_t outer) {
        const double hx = node(hole).x, hy = node(hole).y;
        double qx = -std::numeric_limits<double>::infinity();
        int32_t m = -1;
        int32_t p = outer;
        do {
            const Node& a = node(p);
            const Node& b = node(a.next);
            // Edges that run downwards have the inside on the side of the hole.
            if (hy <= a.y && hy >= b.y && b.y != a.y) {
                const double x = a.x + (hy - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x <= hx && x > qx) {
                    qx = x;
                    if (x == hx) {
                        if (hy == a.y) return p;
                        if (hy == b.y) return a.next;
                    }
                    m = a.x < b.x ? p : a.next;
                }
            }
            p = a.next;
        } while (p != outer);
        if (m < 0) return -1;
        if (qx == hx) return m;

        const int32_t stop = m;
        const double mx = node(m).x, my = node(m).y;
        double tanMin = std::numeric_limits<double>::infinity();
        p = m;
        do {
            const Node& c = node(p);
            if (hx >= c.x && c.x >= mx && hx != c.x &&
                inTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, c.x, c.y)) {
                const double tan = std::fabs(hy - c.y) / (hx - c.x);
                if (locallyInside(p, hole) && (tan < tanMin || (tan == tanMin && c.x > node(m).x))) {
                    m = p;
                    tanMin = tan;
                }
            }
            p = node(p).next;
        } while (p != stop);
        return m;
    }

    // Whether p lies in the triangle (a, b, c) or on its edges, for a triangle
    // of either orientation.
    static bool inTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                           double py) {
        const double d1 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        const double d2 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
        const double d3 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
        const bool hasNeg = d1 < 0 || d2 < 0 || d3 < 0;
        const bool hasPos = d1 > 0 || d2 > 0 || d3 > 0;
        return !(hasNeg && hasPos);
    }

    // Whether the diagonal from a towards b starts inside the ring at a.
    bool locallyInside(int32_t a, int32_t b) {
        const Node& A = node(a);
        const Node& B = node(b);
        const Node& P = node(A.prev);
        const Node& N = node(A.next);
        const double toNext = cross(A, N, B);
        const double toPrev = cross(A, B, P);
        if (cross(P, A, N) >= 0) return toNext >= 0 && toPrev >= 0;
        return toNext >= 0 || toPrev >= 0;
    }

    // Cuts the ring along a–b into two rings; answers the copy of b, which
    // lies on the ring that a's copy now belongs to.
    int32_t splitPolygon(int32_t a, int32_t b) {
        const int32_t a2 = int32_t(nodes_.size());
        nodes_.push_back(Node(node(a).i, node(a).x, node(a).y));
        const int32_t b2 = int32_t(nodes_.size());
        nodes_.push_back(Node(node(b).i, node(b).x, node(b).y));
        const int32_t an = node(a).next;
        const int32_t bp = node(b).prev;
        node(a).next = b;
        node(b).prev = a;
        node(a2).next = an;
        node(an).prev = a2;
        node(b2).next = a2;
        node(a2).prev = b2;
        node(bp).next = b2;
        node(b2).prev = bp;
        return b2;
    }

    static uint32_t spread(uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        v = (v | (v << 1)) & 0x55555555u;
        return v;
    }

    uint32_t zOrder(double x, double y) const {
        const double fx = std::clamp((x - minX_) * invSize_, 0.0, 32767.0);
        const double fy = std::clamp((y - minY_) * invSize_, 0.0, 32767.0);
        return spread(uint32_t(fx)) | (spread(uint32_t(fy)) << 1);
    }

    void indexCurve(int32_t start) {
        scratch_.clear();
        int32_t p = start;
        do {
            Node& n = node(p);
            n.z = zOrder(n.x, n.y);
            scratch_.push_back(p);
            p = n.next;
        } while (p != start);
        std::sort(scratch_.begin(), scratch_.end(), [&](int32_t a, int32_t b) { return node(a).z < node(b).z; });
        for (size_t k = 0; k < scratch_.size(); ++k) {
            Node& n = node(scratch_[k]);
            n.prevZ = k ? scratch_[k - 1] : -1;
            n.nextZ = k + 1 < scratch_.size() ? scratch_[k + 1] : -1;
        }
    }

    // Whether p keeps the ear a–b–c from being cut: a reflex (or flat) vertex
    // in the ear's triangle, other than copies of its ends.
    bool blocksEar(const Node& a, const Node& b, const Node& c, int32_t p) {
        const Node& n = node(p);
        if (equals(n, a) || equals(n, c)) return false;
        return cross(a, b, n) >= 0 && cross(b, c, n) >= 0 && cross(c, a, n) >= 0 &&
               cross(node(n.prev), n, node(n.next)) <= 0;
    }

    // Whether every position is a whole number and the polygon spans less
    // than 2048 units each way (a small polygon in tile units, as most are):
    // then every difference of positions is a whole number below 2^11, every
    // product of two below 2^22 and the ear test is exact in floats, with the
    // same answers as in doubles. `whole`: the input's type holds whole
    // numbers only.
    bool fitsFloat(bool whole) const {
        double minX = nodes_[0].x, minY = nodes_[0].y, maxX = minX, maxY = minY;
        for (const Node& n : nodes_) {
            minX = std::min(minX, n.x);
            minY = std::min(minY, n.y);
            maxX = std::max(maxX, n.x);
            maxY = std::max(maxY, n.y);
        }
        if (!(maxX - minX < 2048 && maxY - minY < 2048)) return false;
        if (whole) return true;
        // Whole numbers of at most 2^24 round to themselves.
        for (const Node& n : nodes_) {
            if (!(std::fabs(n.x) < 16777216 && std::fabs(n.y) < 16777216)) return false;
            if (double(int64_t(n.x)) != n.x || double(int64_t(n.y)) != n.y) return false;
        }
        return true;
    }

    // Small rings test their ears against the list of the ring's reflex (and
    // flat) vertices: only those can lie in an ear and block it. The list is
    // made when a pass over a ring starts and kept exact while ears are cut: a
    // cut changes the angles of the ear's two ends only. It holds copies of
    // the positions, x and y apart, so that the test runs through it two
    // vertices at a time without branches (four, in floats, when that is
    // exact).
    void listReflex(int32_t start) {
        Node* nodes = nodes_.data();
        makeRoomForReflex();
        int32_t p = start;
        do {
            Node& n = nodes[p];
            n.slot = -1;
            noteAngle(nodes, n, cross(nodes[n.prev], n, nodes[n.next]) <= 0, p);
            p = n.next;
        } while (p != start);
    }

    // Empties the list, with room for every node of the polygon and padding
    // at the end. The eight places after the last vertex always hold x =
    // NaN, a vertex that blocks no ear (every comparison with NaN is false;
    // the library is not built with -ffast-math), so that the tests can run
    // over whole pairs, fours and eights.
    void makeRoomForReflex() {
        const std::size_t count = nodes_.size() + 8;
        if (reflexNode_.size() < count) {
            reflexX_.resize(count);
            reflexY_.resize(count);
            reflexXf_.resize(count);
            reflexYf_.resize(count);
            reflexNode_.resize(count);
        }
        reflexCount_ = 0;
        for (std::size_t k = 0; k < 8; ++k) pad(k);
    }

    void pad(std::size_t k) {
        if (narrow_) {
            reflexXf_[k] = std::numeric_limits<float>::quiet_NaN();
        } else {
            reflexX_[k] = std::numeric_limits<double>::quiet_NaN();
        }
    }

    // The same for a ring just linked and clean (the one that `last`, the
    // node linkRing answered, belongs to): its nodes lie side by side and
    // their turns are noted.
    void listFreshReflex(int32_t last) {
        Node* nodes = nodes_.data();
        makeRoomForReflex();
        const int32_t first = nodes[last].next;
        // Without branches (the turns come in no order a processor could
        // guess): every vertex is written at the end of the list, which only
        // grows past a reflex one; the padding is put back after the last.
        std::size_t count = 0;
        for (int32_t p = first; p <= last; ++p) {
            Node& n = nodes[p];
            const bool reflex = n.reflex;
            n.slot = reflex ? int32_t(count) : -1;
            if (narrow_) {
                reflexXf_[count] = float(n.x);
                reflexYf_[count] = float(n.y);
            } else {
                reflexX_[count] = n.x;
                reflexY_[count] = n.y;
            }
            reflexNode_[count] = p;
            count += reflex;
        }
        reflexCount_ = count;
        for (std::size_t k = 0; k < 8; ++k) pad(count + k);
    }

    // Lists or unlists vertex p (node n) of the ring after its angle may have
    // changed.
    void noteAngle(Node* nodes, Node& n, bool reflex, int32_t p) {
        if (reflex == (n.slot >= 0)) return;
        if (!reflex) {
            unlist(nodes, n);
            return;
        }
        n.slot = int32_t(reflexCount_);
        if (narrow_) {
            reflexXf_[reflexCount_] = float(n.x);
            reflexYf_[reflexCount_] = float(n.y);
        } else {
            reflexX_[reflexCount_] = n.x;
            reflexY_[reflexCount_] = n.y;
        }
        reflexNode_[reflexCount_++] = p;
        pad(reflexCount_ + 7);
    }

    // Takes a vertex out of the list (when cut off or turned convex).
    void unlist(Node* nodes, Node& n) {
        if (n.slot < 0) return;
        const std::size_t slot = std::size_t(n.slot), last = --reflexCount_;
        if (narrow_) {
            reflexXf_[slot] = reflexXf_[last];
            reflexYf_[slot] = reflexYf_[last];
        } else {
            reflexX_[slot] = reflexX_[last];
            reflexY_[slot] = reflexY_[last];
        }
        reflexNode_[slot] = reflexNode_[last];
        nodes[reflexNode_[slot]].slot = n.slot;
        n.slot = -1;
        pad(last);
    }

    // Whether a listed vertex blocks the ear a–b–c (counter-clockwise): lies
    // in its triangle or on its edges and is not at one of its ends. Two
    // vertices at a time; the odd one out is paired with the padding.
    bool reflexBlocks(const Node& a, const Node& b, const Node& c) {
        if (narrow_) return reflexBlocksNarrow(a, b, c);
        typedef double Pair __attribute__((vector_size(16)));
        typedef long long Mask __attribute__((vector_size(16)));
        return blocksInLanes<Pair, Mask>(reflexX_.data(), reflexY_.data(), reflexCount_, a.x, a.y, b.x, b.y, c.x,
                                         c.y);
    }

    // The same in floats, four vertices at a time; the padding fills the
    // last four.
    bool reflexBlocksNarrow(const Node& a, const Node& b, const Node& c) {
        typedef float Quad __attribute__((vector_size(16)));
        typedef int32_t Mask __attribute__((vector_size(16)));
        const std::size_t size = reflexCount_;
        const float* xs = reflexXf_.data();
        const float* ys = reflexYf_.data();
#ifdef NAVGL_TRIANGULATE_AVX2
        if (size > 4 && kHaveAvx2)
            return blocksEightAtATime(xs, ys, size, float(a.x), float(a.y), float(b.x), float(b.y), float(c.x),
                                      float(c.y));
#endif
        return blocksInLanes<Quad, Mask>(xs, ys, size, float(a.x), float(a.y), float(b.x), float(b.y), float(c.x),
                                         float(c.y));
    }

    template <bool Wide>
    bool earBlocked(const Node& a, const Node& b, const Node& c) {
#ifdef NAVGL_TRIANGULATE_AVX2
        if constexpr (Wide)
            return blocksEightAtATime(reflexXf_.data(), reflexYf_.data(), reflexCount_, float(a.x), float(a.y),
                                      float(b.x), float(b.y), float(c.x), float(c.y));
#endif
        return reflexBlocks(a, b, c);
    }

    bool isEarHashed(int32_t ear) {
        const Node& b = node(ear);
        const int32_t ai = b.prev, ci = b.next;
        const Node& a = node(ai);
        const Node& c = node(ci);
        if (cross(a, b, c) <= 0) return false;
        const uint32_t minZ = zOrder(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}));
        const uint32_t maxZ = zOrder(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}));
        for (int32_t p = b.nextZ; p >= 0 && node(p).z <= maxZ; p = node(p).nextZ)
            if (p != ai && p != ci && blocksEar(a, b, c, p)) return false;
        for (int32_t p = b.prevZ; p >= 0 && node(p).z >= minZ; p = node(p).prevZ)
            if (p != ai && p != ci && blocksEar(a, b, c, p)) return false;
        return true;
    }

    void emit(int32_t a, int32_t b, int32_t c) {
        out_.push_back(node(a).i);
        out_.push_back(node(b).i);
        out_.push_back(node(c).i);
    }

    static int sign(double v) { return (v > 0) - (v < 0); }
    static bool onSegment(const Node& p, const Node& q, const Node& r) {
        return q.x <= std::max(p.x, r.x) && q.x >= std::min(p.x, r.x) && q.y <= std::max(p.y, r.y) &&
               q.y >= std::min(p.y, r.y);
    }
    bool intersects(int32_t p1i, int32_t q1i, int32_t p2i, int32_t q2i) {
        const Node &p1 = node(p1i), &q1 = node(q1i), &p2 = node(p2i), &q2 = node(q2i);
        const int o1 = sign(cross(p1, q1, p2)), o2 = sign(cross(p1, q1, q2));
        const int o3 = sign(cross(p2, q2, p1)), o4 = sign(cross(p2, q2, q1));
        if (o1 != o2 && o3 != o4) return true;
        if (o1 == 0 && onSegment(p1, p2, q1)) return true;
        if (o2 == 0 && onSegment(p1, q2, q1)) return true;
        if (o3 == 0 && onSegment(p2, p1, q2)) return true;
        if (o4 == 0 && onSegment(p2, q1, q2)) return true;
        return false;
    }

    // Cuts off the triangles of small loops where an edge crosses the next
    // but one.
    int32_t cureLocalIntersections(int32_t start) {
        int32_t p = start;
        do {
            const int32_t a = node(p).prev;
            const int32_t b = node(node(p).next).next;
            if (!equals(a, b) && intersects(a, p, node(p).next, b) && locallyInside(a, b) && locallyInside(b, a)) {
                emit(a, p, b);
                removeNode(node(p).next);
                removeNode(p);
                p = start = b;
            }
            p = node(p).next;
        } while (p != start);
        return filterPoints(p, -1);
    }

    bool intersectsRing(int32_t a, int32_t b) {
        const uint32_t ai = node(a).i, bi = node(b).i;
        int32_t p = a;
        do {
            const int32_t q = node(p).next;
            ++splitWork_;
            if (node(p).i != ai && node(q).i != ai && node(p).i != bi && node(q).i != bi && intersects(p, q, a, b))
                return true;
            p = q;
        } while (p != a);
        return false;
    }

    bool middleInside(int32_t a, int32_t b) {
        const double px = (node(a).x + node(b).x) / 2, py = (node(a).y + node(b).y) / 2;
        bool inside = false;
        int32_t p = a;
        do {
            const Node& n = node(p);
            const Node& q = node(n.next);
            if (((n.y > py) != (q.y > py)) && q.y != n.y && px < (q.x - n.x) * (py - n.y) / (q.y - n.y) + n.x)
                inside = !inside;
            p = n.next;
        } while (p != a);
        return inside;
    }

    bool isValidDiagonal(int32_t a, int32_t b) {
        const Node& A = node(a);
        const Node& B = node(b);
        if (node(A.next).i == B.i || node(A.prev).i == B.i) return false;
        if (intersectsRing(a, b)) return false;
        if (locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b) &&
            (cross(A.prev, a, B.prev) != 0 || cross(a, B.prev, b) != 0))
            return true;
        return equals(a, b) && cross(A.prev, a, A.next) > 0 && cross(B.prev, b, B.next) > 0;
    }

    // Splits a ring that has no ear left along a valid diagonal; both halves
    // are queued. Answers false when no diagonal is found.
    bool splitRing(int32_t start) {
        int32_t a = start;
        do {
            for (int32_t b = node(node(a).next).next; b != node(a).prev; b = node(b).next) {
                if (splitWork_ > kSplitBudget) return false;
                if (node(a).i != node(b).i && isValidDiagonal(a, b)) {
                    int32_t c = splitPolygon(a, b);
                    a = filterPoints(a, node(a).next);
                    c = filterPoints(c, node(c).next);
                    tasks_.push_back({a, 0});
                    tasks_.push_back({c, 0});
                    return true;
                }
            }
            a = node(a).next;
        } while (a != start);
        return false;
    }

    // Cuts the ears of a ring that is not hashed; answers a node of what is
    // left when no ear can be found, or -1 when the ring is done.
    // `fresh`: the ring is as linkRing left it, clean.
    int32_t clipSmall(int32_t ear, bool fresh) {
#ifdef NAVGL_TRIANGULATE_AVX2
        if (narrow_ && kHaveAvx2) return clipSmallWide(ear, fresh);
#endif
        return clipSmallWith<false>(ear, fresh);
    }

#ifdef NAVGL_TRIANGULATE_AVX2
    // The loop built for AVX2 as a whole, so that the test of eight listed
    // vertices at a time is part of it rather than a call per ear.
    __attribute__((target("avx2"), flatten)) int32_t clipSmallWide(int32_t ear, bool fresh) {
        return clipSmallWith<true>(ear, fresh);
    }
#endif

    // `Wide`: the ear test is that of blocksEightAtATime (floats only).
    template <bool Wide>
    int32_t clipSmallWith(int32_t ear, bool fresh) {
        if (fresh) {
            listFreshReflex(ear);
        } else {
            listReflex(ear);
        }
        // No node is made while ears are cut, so the nodes stay in place.
        Node* nodes = nodes_.data();
        int32_t stop = ear;
        while (nodes[ear].prev != nodes[ear].next) {
            if (reflexCount_ == 0) {
                // Every vertex left turns to the left: every ear is good,
                // and a fan is as good as any.
                const int32_t first = ear;
                for (int32_t p = nodes[first].next; nodes[p].next != first; p = nodes[p].next) {
                    out_.push_back(nodes[first].i);
                    out_.push_back(nodes[p].i);
                    out_.push_back(nodes[nodes[p].next].i);
                }
                return -1;
            }
            Node& b = nodes[ear];
            const int32_t prev = b.prev, next = b.next;
            Node& a = nodes[prev];
            Node& c = nodes[next];
            // The list is exact: a vertex that is not in it turns left.
            if (b.slot < 0 && !earBlocked<Wide>(a, b, c)) {
                out_.push_back(a.i);
                out_.push_back(b.i);
                out_.push_back(c.i);
                a.next = next;
                c.prev = prev;
                unlist(nodes, b);
                noteAngle(nodes, a, cross(nodes[a.prev], a, c) <= 0, prev);
                noteAngle(nodes, c, cross(a, c, nodes[c.next]) <= 0, next);
                ear = stop = c.next;
                continue;
            }
            ear = next;
            if (ear == stop) return ear;
        }
        return -1;
    }

    // Cuts the ears of a hashed ring; the same answer as clipSmall.
    int32_t clipHashed(int32_t ear, bool index) {
        if (index) indexCurve(ear);
        int32_t stop = ear;
        while (node(ear).prev != node(ear).next) {
            const int32_t prev = node(ear).prev;
            const int32_t next = node(ear).next;
            if (isEarHashed(ear)) {
                emit(prev, ear, next);
                removeNode(ear);
                ear = stop = node(next).next;
                continue;
            }
            ear = next;
            if (ear == stop) return ear;
        }
        return -1;
    }

    // `fresh`: the ring is a small one as linkRing left it, clean.
    void clipEars(int32_t start, bool fresh) {
        tasks_.push_back({start, 0});
        while (!tasks_.empty()) {
            const Task t = tasks_.back();
            tasks_.pop_back();
            if (t.ear < 0) continue;
            const int32_t ear = hashing_ ? clipHashed(t.ear, t.pass == 0) : clipSmall(t.ear, fresh);
            fresh = false;
            if (ear < 0) continue;
            if (t.pass == 0) {
                tasks_.push_back({filterPoints(ear, -1), 1});
            } else if (t.pass == 1) {
                tasks_.push_back({cureLocalIntersections(filterPoints(ear, -1)), 2});
            } else {
                splitRing(ear);
            }
        }
    }

    std::vector<uint32_t>& out_;
    std::vector<Node>& nodes_;
    std::vector<Task>& tasks_;
    std::vector<int32_t>& scratch_;
    std::vector<int32_t>& holes_;
    std::vector<double>& reflexX_;
    std::vector<double>& reflexY_;
    std::vector<float>& reflexXf_;
    std::vector<float>& reflexYf_;
    std::vector<int32_t>& reflexNode_;
    bool narrow_ = false;
    bool linkedClean_ = false;
    std::size_t reflexCount_ = 0;
    bool hashing_ = false;
    double minX_ = 0, minY_ = 0, invSize_ = 0;
    uint64_t splitWork_ = 0;
};

#ifdef NAVGL_TRIANGULATE_AVX2
// Most polygons of a chart tile are small, in tile units, of one ring or
// with a few holes: those are cleaned, joined and cut here on small nodes
// of their own, with the cuts the Triangulator would make, in the same
// order. Anything else, and a polygon in which no ear can be found, is left
// to the Triangulator: the answer is then false and `out` holds nothing of
// use.
//
// Positions are taken relative to the outer ring's first point. Spanning
// less than 2048 units each way, the polygon then has every coordinate,
// difference and product of two below 2^22 and every sum of two products
// below 2^23, all whole numbers exact in 32-bit integers and in floats:
// every test answers as in doubles. (The bridges to holes are found in
// doubles, as the Triangulator finds them.)
constexpr std::size_t kSmallHoles = 7;
constexpr std::size_t kSmallRoom = 112;  // nodes, with two for each bridge, and the padding
static_assert(kHashThreshold + 2 * kSmallHoles + 16 <= kSmallRoom, "room for every node");

// The nodes of a small polygon, a list per member, and the list of its
// reflex vertices (positions, x and y apart, and nodes). Nodes are numbered
// as the polygon's points, ring after ring; the copies that bridges make
// follow.
struct SmallRing {
    alignas(32) float x[kSmallRoom];
    alignas(32) float y[kSmallRoom];
    alignas(32) int32_t turn[kSmallRoom];  // in the ring's own direction
    alignas(32) int16_t prev[kSmallRoom];
    alignas(32) int16_t next[kSmallRoom];
    alignas(32) int16_t slot[kSmallRoom];   // place in the reflex list, or -1
    alignas(32) int16_t point[kSmallRoom];  // the point a copy stands for
    alignas(32) float reflexX[kSmallRoom];
    alignas(32) float reflexY[kSmallRoom];
    alignas(32) int32_t reflexNode[kSmallRoom];
    std::size_t count = 0;  // of listed vertices
    std::size_t size = 0;   // of nodes, copies included
    int originX = 0, originY = 0;

    float cross(int a, int b, int c) const { return (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]); }
    bool equals(int a, int b) const { return x[a] == x[b] && y[a] == y[b]; }
    void remove(int16_t p) {
        prev[next[p]] = prev[p];
        next[prev[p]] = next[p];
    }

    // As filterPoints.
    int16_t filter(int16_t start, int16_t end) {
        if (end < 0) end = start;
        int16_t p = start;
        bool again;
        do {
            again = false;
            const int16_t after = next[p];
            if (after == p) break;
            if (equals(p, after) || cross(prev[p], p, after) == 0) {
                const int16_t before = prev[p];
                remove(p);
                p = end = before;
                if (p == next[p]) break;
                again = true;
            } else {
                p = after;
            }
        } while (again || p != end);
        return end;
    }

    // As the end of linkRing for a ring that is not clean: its last node
    // is `last`.
    int16_t clean(int16_t last) {
        if (next[last] != last && equals(last, next[last])) {
            const int16_t after = next[last];
            remove(last);
            last = after;
        }
        return filter(last, -1);
    }

    // Lists the reflex vertices of the ring of `start`, as listReflex;
    // answers the number of its nodes.
    std::size_t list(int16_t start) {
        std::size_t nodes = 0;
        count = 0;
        int16_t p = start;
        do {
            const bool reflex = cross(prev[p], p, next[p]) <= 0;
            slot[p] = reflex ? int16_t(count) : int16_t(-1);
            reflexX[count] = x[p];
            reflexY[count] = y[p];
            reflexNode[count] = p;
            count += reflex;
            ++nodes;
            p = next[p];
        } while (p != start);
        return nodes;
    }

    // Joining holes, as eliminateHole and the functions it calls; built
    // without FMA (see bridgeSmallHoles), positions in doubles as the
    // Triangulator has them.
    double X(int p) const { return double(x[p]) + originX; }
    double Y(int p) const { return double(y[p]) + originY; }
    int16_t leftmost(int16_t start) const {
        int16_t p = start, best = start;
        do {
            if (x[p] < x[best] || (x[p] == x[best] && y[p] < y[best])) best = p;
            p = next[p];
        } while (p != start);
        return best;
    }
    bool locallyInside(int a, int b) const {
        const float toNext = cross(a, next[a], b), toPrev = cross(a, b, prev[a]);
        if (cross(prev[a], a, next[a]) >= 0) return toNext >= 0 && toPrev >= 0;
        return toNext >= 0 || toPrev >= 0;
    }
    int16_t split(int16_t a, int16_t b) {
        const auto copy = [&](int16_t p) {
            const int16_t c = int16_t(size++);
            x[c] = x[p];
            y[c] = y[p];
            point[c] = point[p];
            return c;
        };
        const int16_t a2 = copy(a), b2 = copy(b);
        const int16_t an = next[a], bp = prev[b];
        next[a] = b;
        prev[b] = a;
        next[a2] = an;
        prev[an] = a2;
        next[b2] = a2;
        prev[a2] = b2;
        next[bp] = b2;
        prev[b2] = bp;
        return b2;
    }
    int16_t bridgeFor(int16_t hole, int16_t outer) const;
    int16_t eliminate(int16_t hole, int16_t outer);
};

// As findHoleBridge.
int16_t SmallRing::bridgeFor(int16_t hole, int16_t outer) const {
    const double hx = X(hole), hy = Y(hole);
    double qx = -std::numeric_limits<double>::infinity();
    int16_t m = -1;
    int16_t p = outer;
    do {
        const int16_t q = next[p];
        const double ax = X(p), ay = Y(p), bx = X(q), by = Y(q);
        if (hy <= ay && hy >= by && by != ay) {
            const double cut = ax + (hy - ay) * (bx - ax) / (by - ay);
            if (cut <= hx && cut > qx) {
                qx = cut;
                if (cut == hx) {
                    if (hy == ay) return p;
                    if (hy == by) return q;
                }
                m = ax < bx ? p : q;
            }
        }
        p = q;
    } while (p != outer);
    if (m < 0) return -1;
    if (qx == hx) return m;

    const int16_t stop = m;
    const double mx = X(m), my = Y(m);
    double tanMin = std::numeric_limits<double>::infinity();
    p = m;
    do {
        const double cx = X(p), cy = Y(p);
        if (hx >= cx && cx >= mx && hx != cx) {
            const double ax = hy < my ? hx : qx, bx = hy < my ? qx : hx;
            const double d1 = (mx - ax) * (cy - hy) - (my - hy) * (cx - ax);
            const double d2 = (bx - mx) * (cy - my) - (hy - my) * (cx - mx);
            const double d3 = (ax - bx) * (cy - hy) - (hy - hy) * (cx - bx);
            const bool hasNeg = d1 < 0 || d2 < 0 || d3 < 0;
            const bool hasPos = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(hasNeg && hasPos)) {
                const double tan = std::fabs(hy - cy) / (hx - cx);
                if (locallyInside(p, hole) && (tan < tanMin || (tan == tanMin && cx > X(m)))) {
                    m = p;
                    tanMin = tan;
                }
            }
        }
        p = next[p];
    } while (p != stop);
    return m;
}

// As eliminateHole.
int16_t SmallRing::eliminate(int16_t hole, int16_t outer) {
    const int16_t bridge = bridgeFor(hole, outer);
    if (bridge < 0) return outer;
    const int16_t bridgeReverse = split(bridge, hole);
    filter(bridgeReverse, next[bridgeReverse]);
    return filter(bridge, next[bridge]);
}

// Joins the holes (the nodes of rings 1 on, as linked; `holes` of them) to
// the outer ring, as run does; answers a node of the ring that results.
// Built apart from the code for AVX2 and FMA, so that the bridges' sums in
// doubles are rounded as in the Triangulator, which is built without.
__attribute__((noinline)) int16_t bridgeSmallHoles(SmallRing& r, int16_t outer, int16_t* holes, std::size_t count) {
    for (std::size_t h = 0; h < count; ++h) holes[h] = r.leftmost(holes[h]);
    std::sort(holes, holes + count, [&](int16_t a, int16_t b) {
        return r.x[a] < r.x[b] || (r.x[a] == r.x[b] && r.y[a] < r.y[b]);
    });
    for (std::size_t h = 0; h < count; ++h) outer = r.eliminate(holes[h], outer);
    return outer;
}

// For each set of eight lanes (a bit each), the places of the lanes set, in
// order, four bits a place: moves them to the front.
struct LeftPack {
    uint32_t code[256];
    constexpr LeftPack() : code() {
        for (uint32_t mask = 0; mask < 256; ++mask) {
            uint32_t c = 0, k = 0;
            for (uint32_t lane = 0; lane < 8; ++lane)
                if (mask & (1u << lane)) c |= lane << (4 * k++);
            code[mask] = c;
        }
    }
};
constexpr LeftPack kLeftPack;

__attribute__((target("avx2,fma"), always_inline)) inline void leftPackOrder(uint32_t mask, __m256i& order) {
    const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    order = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(int(kLeftPack.code[mask])), shifts),
                             _mm256_set1_epi32(7));
}

// Whether a listed vertex (the lists padded with NaN to whole eights) blocks
// the ear a-b-c, as reflexBlocks: it lies in the triangle or on its edges,
// and not where a or c is. An edge's test, cross(a, b, p) >= 0, is taken as
// abx * py - aby * px >= abx * ay - aby * ax, and a position as the one
// number x * 4096 + y.
__attribute__((target("avx2,fma"), always_inline)) inline bool smallEarBlocked(const SmallRing& r, int a, int b,
                                                                               int c) {
    const float ax = r.x[a], ay = r.y[a], bx = r.x[b], by = r.y[b], cx = r.x[c], cy = r.y[c];
    const float abx = bx - ax, aby = by - ay, bcx = cx - bx, bcy = cy - by, cax = ax - cx, cay = ay - cy;
    const __m256 ABx = _mm256_set1_ps(abx), ABy = _mm256_set1_ps(aby), AB = _mm256_set1_ps(abx * ay - aby * ax);
    const __m256 BCx = _mm256_set1_ps(bcx), BCy = _mm256_set1_ps(bcy), BC = _mm256_set1_ps(bcx * by - bcy * bx);
    const __m256 CAx = _mm256_set1_ps(cax), CAy = _mm256_set1_ps(cay), CA = _mm256_set1_ps(cax * cy - cay * cx);
    const __m256 scale = _mm256_set1_ps(4096);
    const __m256 keyA = _mm256_set1_ps(ax * 4096 + ay), keyC = _mm256_set1_ps(cx * 4096 + cy);
    __m256 blocked = _mm256_setzero_ps();
    for (std::size_t k = 0; k < r.count; k += 8) {
        const __m256 px = _mm256_load_ps(r.reflexX + k), py = _mm256_load_ps(r.reflexY + k);
        const __m256 key = _mm256_fmadd_ps(px, scale, py);
        const __m256 end = _mm256_or_ps(_mm256_cmp_ps(key, keyA, _CMP_EQ_OQ), _mm256_cmp_ps(key, keyC, _CMP_EQ_OQ));
        const __m256 ab = _mm256_cmp_ps(_mm256_fmsub_ps(ABx, py, _mm256_mul_ps(ABy, px)), AB, _CMP_GE_OQ);
        const __m256 bc = _mm256_cmp_ps(_mm256_fmsub_ps(BCx, py, _mm256_mul_ps(BCy, px)), BC, _CMP_GE_OQ);
        const __m256 ca = _mm256_cmp_ps(_mm256_fmsub_ps(CAx, py, _mm256_mul_ps(CAy, px)), CA, _CMP_GE_OQ);
        blocked = _mm256_or_ps(blocked, _mm256_andnot_ps(end, _mm256_and_ps(_mm256_and_ps(ab, bc), ca)));
    }
    return !_mm256_testz_ps(blocked, blocked);
}

// What reading a ring eight points at a time finds out.
struct SmallRingRead {
    __m256i minX, maxX, minY, maxY;  // over the lanes of every ring read so far
    bool counterClockwise = false;
    bool clean = false;
};

// Reads a ring of n points as nodes `base` on: positions relative to the
// polygon's origin, turns, and whether it is counter-clockwise and clean
// (the area only once the span is known to be small: it is summed in 32
// bits).
__attribute__((target("avx2,fma"), always_inline)) inline void readSmallRing(const GeometryCoordinate* points,
                                                                             std::size_t n, std::size_t base,
                                                                             SmallRing& r, SmallRingRead& read,
                                                                             __m256i& areaLanes) {
    // Each point as one 32-bit number, x in the low half: point n - 1, the
    // ring, then point 0 again, so that every lane has a point before it
    // and one after it.
    static_assert(sizeof(GeometryCoordinate) == 4, "a point is two shorts");
    alignas(32) int32_t packed[kSmallRoom];
    std::memcpy(packed + 1, points, 4 * n);
    packed[0] = packed[n];
    for (std::size_t k = n + 1; k < n + 10; ++k) packed[k] = packed[1];
    const __m256i originX = _mm256_set1_epi32(r.originX), originY = _mm256_set1_epi32(r.originY);
#define NAVGL_X_OF(p) _mm256_sub_epi32(_mm256_srai_epi32(_mm256_slli_epi32(p, 16), 16), originX)
#define NAVGL_Y_OF(p) _mm256_sub_epi32(_mm256_srai_epi32(p, 16), originY)
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i size = _mm256_set1_epi32(int(n));
    __m256i area = _mm256_setzero_si256(), flat = area;
    for (std::size_t k = 0; k < n; k += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed + k));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed + k + 1));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed + k + 2));
        const __m256i px = NAVGL_X_OF(p), py = NAVGL_Y_OF(p), x = NAVGL_X_OF(q), y = NAVGL_Y_OF(q);
        const __m256i sx = NAVGL_X_OF(s), sy = NAVGL_Y_OF(s);
        // Lanes past the last point hold point 0 again: nothing new to the
        // span; they are kept out of the area and the turns.
        const __m256i inside = _mm256_cmpgt_epi32(size, _mm256_add_epi32(lanes, _mm256_set1_epi32(int(k))));
        read.minX = _mm256_min_epi32(read.minX, x);
        read.maxX = _mm256_max_epi32(read.maxX, x);
        read.minY = _mm256_min_epi32(read.minY, y);
        read.maxY = _mm256_max_epi32(read.maxY, y);
        const __m256i turn = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(x, px), _mm256_sub_epi32(sy, py)),
                                              _mm256_mullo_epi32(_mm256_sub_epi32(y, py), _mm256_sub_epi32(sx, px)));
        area = _mm256_add_epi32(area, _mm256_and_si256(inside, _mm256_sub_epi32(_mm256_mullo_epi32(px, y),
                                                                                 _mm256_mullo_epi32(x, py))));
        flat = _mm256_or_si256(flat, _mm256_and_si256(inside, _mm256_cmpeq_epi32(turn, _mm256_setzero_si256())));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.turn + base + k), turn);
        _mm256_storeu_ps(r.x + base + k, _mm256_cvtepi32_ps(x));
        _mm256_storeu_ps(r.y + base + k, _mm256_cvtepi32_ps(y));
    }
#undef NAVGL_X_OF
#undef NAVGL_Y_OF
    areaLanes = area;
    read.clean = _mm256_testz_si256(flat, flat);
}

// The spread of the values of the lanes.
__attribute__((target("avx2,fma"), always_inline)) inline int32_t spanOf(__m256i low, __m256i high) {
    alignas(32) int32_t lo[8], hi[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi), high);
    int32_t l = lo[0], h = hi[0];
    for (int k = 1; k < 8; ++k) {
        l = std::min(l, lo[k]);
        h = std::max(h, hi[k]);
    }
    return h - l;
}

__attribute__((target("avx2,fma"), always_inline)) inline bool positive(__m256i lanes) {
    alignas(32) int32_t sums[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), lanes);
    int32_t total = 0;
    for (int k = 0; k < 8; ++k) total += sums[k];
    return total > 0;
}

// Links ring nodes base to base + n - 1 in a circle, counter-clockwise when
// `forwards` (a ring the other way round is walked backwards, so that its
// turns change sign), sixteen at a time; with `list`, lists its reflex
// vertices too, eight at a time (a ring on its own).
__attribute__((target("avx2,fma"), always_inline)) inline void linkSmallRing(std::size_t base, std::size_t n,
                                                                             bool forwards, bool list,
                                                                             SmallRing& r) {
    int16_t* before = (forwards ? r.prev : r.next) + base;
    int16_t* after = (forwards ? r.next : r.prev) + base;
    const __m256i places = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (std::size_t k = 0; k < n; k += 16) {
        const __m256i index = _mm256_add_epi16(places, _mm256_set1_epi16(int16_t(base + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(before + k), _mm256_sub_epi16(index, _mm256_set1_epi16(1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(after + k), _mm256_add_epi16(index, _mm256_set1_epi16(1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.slot + base + k), _mm256_set1_epi16(-1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.point + base + k), index);
    }
    before[0] = int16_t(base + n - 1);
    after[n - 1] = int16_t(base);
    if (!list) return;

    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i size = _mm256_set1_epi32(int(n));
    const __m256i sign = _mm256_set1_epi32(forwards ? 0 : -1);
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; k += 8) {
        const __m256i index = _mm256_add_epi32(lanes, _mm256_set1_epi32(int(k)));
        const __m256i inside = _mm256_cmpgt_epi32(size, index);
        // Negated when walked backwards: (t ^ -1) - (-1) = -t.
        const __m256i turn = _mm256_sub_epi32(
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.turn + base + k)), sign), sign);
        const __m256i reflex = _mm256_and_si256(inside, _mm256_cmpgt_epi32(_mm256_setzero_si256(), turn));
        const uint32_t mask = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(reflex)));
        __m256i order;
        leftPackOrder(mask, order);
        _mm256_storeu_ps(r.reflexX + count, _mm256_permutevar8x32_ps(_mm256_loadu_ps(r.x + base + k), order));
        _mm256_storeu_ps(r.reflexY + count, _mm256_permutevar8x32_ps(_mm256_loadu_ps(r.y + base + k), order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.reflexNode + count),
                            _mm256_permutevar8x32_epi32(_mm256_add_epi32(index, _mm256_set1_epi32(int(base))), order));
        count += std::size_t(__builtin_popcount(mask));
    }
    r.count = count;
    for (std::size_t j = 0; j < count; ++j) r.slot[r.reflexNode[j]] = int16_t(j);
}

// The triangles are appended to `out`, counted from `first`.
template <class Index>
__attribute__((target("avx2,fma"))) bool clipSmallTilePolygon(const GeometryCollection& polygon,
                                                              std::vector<Index>& out, Index first) {
    const std::size_t rings = polygon.size();
    if (rings == 0 || rings > 1 + kSmallHoles) return false;
    std::size_t total = 0;
    for (const auto& ring : polygon) total += ring.size();
    const std::size_t n = polygon[0].size();
    if (n < 3 || total > kHashThreshold) return false;

    SmallRing r;
    r.originX = polygon[0][0].x;
    r.originY = polygon[0][0].y;
    r.size = total;
    SmallRingRead read;
    read.minX = read.maxX = read.minY = read.maxY = _mm256_setzero_si256();
    __m256i areas[1 + kSmallHoles];
    bool clean[1 + kSmallHoles];
    for (std::size_t h = 0, base = 0; h < rings; base += polygon[h++].size()) {
        if (polygon[h].empty()) continue;
        readSmallRing(polygon[h].data(), polygon[h].size(), base, r, read, areas[h]);
        clean[h] = read.clean;
    }
    if (spanOf(read.minX, read.maxX) >= 2048 || spanOf(read.minY, read.maxY) >= 2048) return false;

    // The first ear tried is the one the Triangulator tries first: the last
    // node it links of the outer ring (then cleaned as linkRing and
    // filterPoints clean it, and joined to the holes).
    const bool forwards = positive(areas[0]);
    int16_t ear = forwards ? int16_t(n - 1) : 0;
    std::size_t left = n;
    if (rings == 1) {
        linkSmallRing(0, n, forwards, clean[0], r);
        if (!clean[0]) left = r.list(ear = r.clean(ear));
    } else {
        linkSmallRing(0, n, forwards, false, r);
        if (!clean[0]) ear = r.clean(ear);
        // Holes clockwise; those of fewer than three points once cleaned
        // are left out.
        int16_t holes[kSmallHoles];
        std::size_t count = 0;
        for (std::size_t h = 1, base = n; h < rings; base += polygon[h++].size()) {
            const std::size_t m = polygon[h].size();
            if (m < 3) continue;
            const bool hForwards = !positive(areas[h]);
            linkSmallRing(base, m, hForwards, false, r);
            int16_t last = hForwards ? int16_t(base + m - 1) : int16_t(base);
            if (!clean[h]) last = r.clean(last);
            if (r.next[last] != last && r.prev[last] != r.next[last]) holes[count++] = last;
        }
        ear = bridgeSmallHoles(r, ear, holes, count);
        left = r.list(ear);
    }
    // NaN after the last listed vertex, as in makeRoomForReflex.
    for (std::size_t k = 0; k < 8; ++k) r.reflexX[r.count + k] = std::numeric_limits<float>::quiet_NaN();

    const auto unlist = [&](int16_t v) {
        const std::size_t slot = std::size_t(r.slot[v]), last = --r.count;
        r.reflexX[slot] = r.reflexX[last];
        r.reflexY[slot] = r.reflexY[last];
        r.reflexNode[slot] = r.reflexNode[last];
        r.slot[r.reflexNode[slot]] = r.slot[v];
        r.slot[v] = -1;
        r.reflexX[last] = std::numeric_limits<float>::quiet_NaN();
    };
    // As noteAngle.
    const auto note = [&](int16_t v, bool reflex) {
        if (reflex == (r.slot[v] >= 0)) return;
        if (!reflex) {
            unlist(v);
            return;
        }
        r.slot[v] = int16_t(r.count);
        r.reflexX[r.count] = r.x[v];
        r.reflexY[r.count] = r.y[v];
        r.reflexNode[r.count++] = v;
        r.reflexX[r.count + 7] = std::numeric_limits<float>::quiet_NaN();
    };

    // A ring of m points with an ear at every step gives m - 2 triangles.
    const std::size_t start = out.size();
    out.resize(start + (left >= 3 ? 3 * (left - 2) : 0));
    Index* triangle = out.data() + start;
    const auto index = [&](int16_t p) { return Index(first + r.point[p]); };
    int16_t stop = ear;
    while (r.prev[ear] != r.next[ear]) {
        if (r.count == 0) {
            // Every vertex left turns to the left: a fan, as clipSmallWith.
            const int16_t fan = ear;
            for (int16_t p = r.next[fan]; r.next[p] != fan; p = r.next[p]) {
                triangle[0] = index(fan);
                triangle[1] = index(p);
                triangle[2] = index(r.next[p]);
                triangle += 3;
            }
            break;
        }
        const int16_t prev = r.prev[ear], next = r.next[ear];
        if (r.slot[ear] < 0 && !smallEarBlocked(r, prev, ear, next)) {
            triangle[0] = index(prev);
            triangle[1] = index(ear);
            triangle[2] = index(next);
            triangle += 3;
            r.next[prev] = next;
            r.prev[next] = prev;
            note(prev, r.cross(r.prev[prev], prev, next) <= 0);
            note(next, r.cross(prev, next, r.next[next]) <= 0);
            ear = stop = r.next[next];
            // A reflex vertex is no ear: the next one is tried at once, as
            // the loop would (it is the one the lap ends at, not passed).
            // Without a branch: whether it is reflex follows no pattern.
            const int16_t reflexMask = int16_t(~(r.slot[ear] >> 15));
            ear = int16_t((r.next[ear] & reflexMask) | (ear & ~reflexMask));
            continue;
        }
        ear = next;
        if (ear == stop) break;
    }
    if (triangle == out.data() + out.size()) return true;
    out.resize(start);
    return false;
}
#endif

template <class Rings>
void triangulate(const Rings& rings, std::vector<uint32_t>& out, bool alwaysHash) {
    static thread_local Scratch scratch;
    out.clear();
    Triangulator(out, scratch).run(rings, alwaysHash);
    if (scratch.nodes.capacity() > (1u << 20)) scratch = Scratch();  // do not keep the memory of a huge ring
}

} // namespace

void triangulate(const std::vector<Ring>& rings, std::vector<uint32_t>& out) {
    triangulate(rings, out, false);
}

void triangulateHashed(const std::vector<Ring>& rings, std::vector<uint32_t>& out) {
    triangulate(rings, out, true);
}

void triangulate(const GeometryCollection& polygon, std::vector<uint32_t>& out) {
#ifdef NAVGL_TRIANGULATE_AVX2
    out.clear();
    if (kHaveAvx2Fma && clipSmallTilePolygon(polygon, out, 0u)) return;
#endif
    triangulate(polygon, out, false);
}

void triangulate(const GeometryCollection& polygon, std::vector<uint16_t>& out, uint16_t first,
                 std::vector<uint32_t>& scratch) {
#ifdef NAVGL_TRIANGULATE_AVX2
    if (kHaveAvx2Fma && clipSmallTilePolygon(polygon, out, first)) return;
#endif
    triangulate(polygon, scratch, false);
    const std::size_t start = out.size(), count = scratch.size();
    out.resize(start + count);
    uint16_t* to = out.data() + start;
    const uint32_t* from = scratch.data();
    std::size_t k = 0;
#ifdef __SSE2__
    // Eight at a time: moved into the signed range, packed (with no
    // saturation, then) and moved back.
    const __m128i offset = _mm_set1_epi32(int(first) - 32768);
    const __m128i back = _mm_set1_epi16(int16_t(0x8000));
    for (; k + 8 <= count; k += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 4));
        const __m128i packed = _mm_packs_epi32(_mm_add_epi32(low, offset), _mm_add_epi32(high, offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_xor_si128(packed, back));
    }
#endif
    for (; k < count; ++k) to[k] = uint16_t(first + from[k]);
}

std::vector<uint32_t> triangulate(const std::vector<Ring>& rings) {
    std::vector<uint32_t> out;
    triangulate(rings, out);
    return out;
}

} // namespace tessellate
} // namespace navgl
