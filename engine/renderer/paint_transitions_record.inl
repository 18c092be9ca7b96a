// The members of one layer type's transitions record, from the property
// table named by NAVGL_TRANSITIONS_TABLE: a `Transitioning` per paint
// property, and `each`, which calls `f(paint.Name, self.Name, default)` for
// every property in table order. Included inside the record's braces by
// paint_transitions.hpp (hence no include guard); the parameter is undefined
// at the end.

#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) Transitioning<Kind<T>> Name;
#include NAVGL_TRANSITIONS_TABLE

template <class Self, class P, class F>
static void each(Self& self, P& paint, F&& f) {
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) f(paint.Name, self.Name, T(Default));
#include NAVGL_TRANSITIONS_TABLE
}

#undef NAVGL_TRANSITIONS_TABLE
