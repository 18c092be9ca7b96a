#pragma once

// A cubic bezier easing curve from (0, 0) to (1, 1), given by its two inner
// control points; `solve` (x) gives the curve's y where its x is x.

#include <cmath>

namespace navgl {
namespace util {

struct UnitBezier {
    // Control points (p1x, p1y) and (p2x, p2y).
    constexpr UnitBezier(double p1x, double p1y, double p2x, double p2y)
        : cx(3.0 * p1x),
          bx(3.0 * (p2x - p1x) - cx),
          ax(1.0 - cx - bx),
          cy(3.0 * p1y),
          by(3.0 * (p2y - p1y) - cy),
          ay(1.0 - cy - by) {}

    double sampleCurveX(double t) const { return ((ax * t + bx) * t + cx) * t; }
    double sampleCurveY(double t) const { return ((ay * t + by) * t + cy) * t; }
    double sampleCurveDerivativeX(double t) const { return (3.0 * ax * t + 2.0 * bx) * t + cx; }

    // The curve parameter t where x(t) = x: Newton steps, then bisection.
    double solveCurveX(double x, double epsilon) const {
        double t2 = x;
        for (int i = 0; i < 8; ++i) {
            const double x2 = sampleCurveX(t2) - x;
            if (std::fabs(x2) < epsilon) {
                return t2;
            }
            const double d2 = sampleCurveDerivativeX(t2);
            if (std::fabs(d2) < 1e-6) {
                break;
            }
            t2 = t2 - x2 / d2;
        }

        if (x < 0.0) return 0.0;
        if (x > 1.0) return 1.0;
        double t0 = 0.0;
        double t1 = 1.0;
        t2 = x;
        // Bisection halves the interval each step: 64 steps exhaust a double,
        // so a tiny epsilon cannot make it loop for ever.
        for (int i = 0; i < 64 && t0 < t1; ++i) {
            const double x2 = sampleCurveX(t2);
            if (std::fabs(x2 - x) < epsilon) {
                return t2;
            }
            if (x > x2) {
                t0 = t2;
            } else {
                t1 = t2;
            }
            t2 = (t1 - t0) * 0.5 + t0;
        }
        return t2;
    }

    double solve(double x, double epsilon) const { return sampleCurveY(solveCurveX(x, epsilon)); }

    friend bool operator==(const UnitBezier& a, const UnitBezier& b) {
        return a.cx == b.cx && a.bx == b.bx && a.ax == b.ax && a.cy == b.cy && a.by == b.by && a.ay == b.ay;
    }

    double cx;
    double bx;
    double ax;
    double cy;
    double by;
    double ay;
};

// The easing of camera transitions: control points (0, 0) and (0.25, 1).
constexpr UnitBezier DEFAULT_TRANSITION_EASE{0, 0, 0.25, 1};

} // namespace util
} // namespace navgl
