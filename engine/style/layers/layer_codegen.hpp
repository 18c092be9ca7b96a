/*
 * Supplies the macro bodies from which a layer type's source file builds its handle members. The
 * handle keeps its state in a record: getters read it through impl(), setters change it through
 * editImpl(), and mutableImpl() makes a separate record that cloneRef can alter. Setters that
 * notify do so after the edit, so an observer reading the layer sees the new state, and they need
 * observer to be set. The last macros are statements for methods of a record and rely on the names
 * layout, paint, o and writer being in scope.
 */
#pragma once

// Definitions of layer handle members, expanded in each layer type's .cpp
// file from its property table. Not for inclusion in headers.

#include "engine/style/layer_impl.hpp"
#include "engine/style/stringify.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

// Constructor from a record, record access and the common edits.
#define NAVGL_DEFINE_LAYER_BASICS(Class)                                          \
    Class::Class(Immutable<Impl> impl_) : Layer(std::move(impl_)) {}             \
    Class::~Class() = default;                                                    \
    const Class::Impl& Class::impl() const {                                      \
        return static_cast<const Impl&>(*baseImpl);                               \
    }                                                                             \
    Mutable<Class::Impl> Class::mutableImpl() const { return makeMutable<Impl>(impl()); } \
    Class::Impl& Class::editImpl() { return editableRecord<Impl>(baseImpl); }    \
    void Class::setVisibility(VisibilityType value) {                             \
        if (value == getVisibility()) return;                                     \
        editImpl().visibility = value;                                            \
        observer->onLayerChanged(*this);                                          \
    }                                                                             \
    void Class::setMinZoom(float value) {                                         \
        editImpl().minZoom = value;                                               \
    }                                                                             \
    void Class::setMaxZoom(float value) {                                         \
        editImpl().maxZoom = value;                                               \
    }

// Source layer (stored without notice) and filter (stored and notified,
// without comparing first).
#define NAVGL_DEFINE_LAYER_SOURCE_LAYER_AND_FILTER(Class)                         \
    void Class::setSourceLayer(const std::string& sourceLayer) {                  \
        editImpl().sourceLayer = sourceLayer;                                     \
    }                                                                             \
    void Class::setFilter(Filter filter) {                                        \
        editImpl().filter = std::move(filter);                                    \
        observer->onLayerChanged(*this);                                          \
    }

// A row named LayoutPriority yields getDefaultLayoutPriority, getLayoutPriority and
// setLayoutPriority. The getter returns what is stored, so an undefined value comes back undefined
// and the table's default shows only through the getDefault form. The setter compares first, so an
// equal value neither edits the record nor notifies; the move has to follow the comparison because
// it may leave value empty.
#define NAVGL_DEFINE_LAYOUT_ACCESSORS(Class, Name, Kind, T, Default)              \
    Kind<T> Class::getDefault##Name() { return Kind<T>(T(Default)); }             \
    Kind<T> Class::get##Name() const { return impl().layout.Name; }               \
    void Class::set##Name(Kind<T> value) {                                        \
        if (value == impl().layout.Name) return;                                  \
        editImpl().layout.Name = std::move(value);                                \
        observer->onLayerChanged(*this);                                          \
    }

// A paint entry holds a value and its transition options, and the two are written apart: setting a
// value leaves the options as they were, and setting options stores them without comparing or
// notifying. The value setter keeps the same order as the layout one: compare, edit, notify.
#define NAVGL_DEFINE_PAINT_ACCESSORS(Class, Name, Kind, T, Default)               \
    Kind<T> Class::getDefault##Name() { return Kind<T>(T(Default)); }             \
    Kind<T> Class::get##Name() const { return impl().paint.Name.value; }          \
    void Class::set##Name(Kind<T> value) {                                        \
        if (value == impl().paint.Name.value) return;                             \
        editImpl().paint.Name.value = std::move(value);                           \
        observer->onLayerChanged(*this);                                          \
    }                                                                             \
    void Class::set##Name##Transition(const TransitionOptions& options) {         \
        editImpl().paint.Name.options = options;                                  \
    }                                                                             \
    TransitionOptions Class::get##Name##Transition() const { return impl().paint.Name.options; }

// Pieces of the layout-difference test and of the stringified layout.
#define NAVGL_LAYOUT_DIFFERENCE(Name) \
    if (layout.Name != o.layout.Name) return true;
// Paint values go through hasDataDrivenDifference instead of a plain !=, so a changed value does
// not by itself mean a new layout; transition options are not looked at. The return leaves the
// enclosing method at the first difference.
#define NAVGL_PAINT_DATA_DRIVEN_DIFFERENCE(Name) \
    if (hasDataDrivenDifference(paint.Name.value, o.paint.Name.value)) return true;
// An undefined property writes neither key nor value, which keeps keys and values paired in the
// object.
#define NAVGL_STRINGIFY_LAYOUT(Name, KeyText) \
    if (!layout.Name.isUndefined()) {     \
        writer.Key(KeyText);              \
        stringify(writer, layout.Name);   \
    }
