#pragma once

// Table-driven checks over a layer type's property table: every property of
// the .def file is run through the same edit rules.

#include "engine/style/layer_impl.hpp"
#include "engine/style/layout_key.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace style_test {

using namespace navgl;
using namespace navgl::style;

class CountingObserver : public LayerObserver {
public:
    void onLayerChanged(Layer& layer) override {
        ++count;
        last = &layer;
    }
    int count = 0;
    Layer* last = nullptr;
};

inline std::string layoutText(const Layer& layer) {
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    layer.baseImpl->stringifyLayout(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

template <class L>
std::unique_ptr<L> makeLayer(const std::string& id = "layer") {
    if constexpr (std::is_constructible<L, std::string, std::string>::value) {
        auto layer = std::make_unique<L>(id, "source");
        return layer;
    } else {
        return std::make_unique<L>(id);
    }
}

template <class L, class V>
void checkLayoutProperty(const char* key,
                         V (L::*get)() const,
                         void (L::*set)(V),
                         V (*getDefault)()) {
    SCOPED_TRACE(key);
    auto layer = makeLayer<L>();
    CountingObserver observer;
    layer->setObserver(&observer);

    EXPECT_TRUE(((*layer).*get)().isUndefined());
    const V def = getDefault();
    EXPECT_TRUE(def.isConstant());

    // Undefined to Undefined: nothing happens.
    const auto* first = layer->baseImpl.get();
    ((*layer).*set)(V());
    EXPECT_EQ(observer.count, 0);
    EXPECT_EQ(layer->baseImpl.get(), first);

    // A constant equal to the default is still a change from Undefined.
    const auto before = layer->baseImpl;
    ((*layer).*set)(def);
    EXPECT_EQ(observer.count, 1);
    EXPECT_EQ(observer.last, layer.get());
    EXPECT_NE(layer->baseImpl.get(), before.get());
    EXPECT_EQ(((*layer).*get)(), def);
    EXPECT_TRUE(layer->baseImpl->hasLayoutDifference(*before));

    // The same value again: same record, no notice.
    const auto* second = layer->baseImpl.get();
    ((*layer).*set)(def);
    EXPECT_EQ(observer.count, 1);
    EXPECT_EQ(layer->baseImpl.get(), second);

    // The key is written with the layout and the layout key changes.
    EXPECT_NE(layoutText(*layer).find(std::string("\"") + key + "\":"), std::string::npos);
    EXPECT_NE(layerLayoutKey(*layer->baseImpl), layerLayoutKey(*before));

    // Clones keep layout values.
    auto clone = layer->cloneRef("clone");
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->getID(), "clone");
    EXPECT_EQ(((*static_cast<L*>(clone.get())).*get)(), def);

    // Back to Undefined is a change.
    ((*layer).*set)(V());
    EXPECT_EQ(observer.count, 2);
    EXPECT_TRUE(((*layer).*get)().isUndefined());
}

template <class L, class V>
void checkPaintProperty(const char* key,
                        V (L::*get)() const,
                        void (L::*set)(V),
                        V (*getDefault)(),
                        TransitionOptions (L::*getTransition)() const,
                        void (L::*setTransition)(const TransitionOptions&)) {
    SCOPED_TRACE(key);
    auto layer = makeLayer<L>();
    CountingObserver observer;
    layer->setObserver(&observer);

    EXPECT_TRUE(((*layer).*get)().isUndefined());
    EXPECT_FALSE(((*layer).*getTransition)().duration);
    EXPECT_FALSE(((*layer).*getTransition)().delay);
    const V def = getDefault();
    EXPECT_TRUE(def.isConstant());
    const std::string layoutBefore = layoutText(*layer);

    const auto before = layer->baseImpl;
    ((*layer).*set)(def);
    EXPECT_EQ(observer.count, 1);
    EXPECT_NE(layer->baseImpl.get(), before.get());
    EXPECT_EQ(((*layer).*get)(), def);
    // Constants never make a layout difference, and paint is not layout.
    EXPECT_FALSE(layer->baseImpl->hasLayoutDifference(*before));
    EXPECT_EQ(layoutText(*layer), layoutBefore);
    EXPECT_EQ(layerLayoutKey(*layer->baseImpl), layerLayoutKey(*before));

    const auto second = layer->baseImpl;
    ((*layer).*set)(def);
    EXPECT_EQ(observer.count, 1);
    EXPECT_EQ(layer->baseImpl.get(), second.get());

    // Transitions: always a new record, never a notice; the value stays.
    const TransitionOptions options(std::chrono::milliseconds(300), std::chrono::milliseconds(20));
    ((*layer).*setTransition)(options);
    EXPECT_NE(layer->baseImpl.get(), second.get());
    const auto third = layer->baseImpl;
    ((*layer).*setTransition)(options);
    EXPECT_NE(layer->baseImpl.get(), third.get());
    EXPECT_EQ(observer.count, 1);
    EXPECT_EQ(((*layer).*getTransition)(), options);
    EXPECT_EQ(((*layer).*get)(), def);
    // Both parts are replaced: an unset delay clears the old one.
    ((*layer).*setTransition)(TransitionOptions(std::chrono::milliseconds(100)));
    EXPECT_FALSE(((*layer).*getTransition)().delay);

    // A value edit keeps the transition.
    ((*layer).*set)(V());
    EXPECT_EQ(observer.count, 2);
    EXPECT_EQ(((*layer).*getTransition)().duration, TransitionOptions::Duration(std::chrono::milliseconds(100)));

    // Clones start with an unset paint record.
    ((*layer).*set)(def);
    auto clone = layer->cloneRef("clone");
    ASSERT_TRUE(clone);
    auto* typed = static_cast<L*>(clone.get());
    EXPECT_TRUE((typed->*get)().isUndefined());
    EXPECT_FALSE((typed->*getTransition)().isDefined());
}

} // namespace style_test

// Runs every property of a type's table through the checks.
#define STYLE_TEST_LAYOUT_PROPERTY(Class, Name, Key)                                  \
    ::style_test::checkLayoutProperty<Class>(Key, &Class::get##Name, &Class::set##Name, \
                                             &Class::getDefault##Name);
#define STYLE_TEST_PAINT_PROPERTY(Class, Name, Key)                                   \
    ::style_test::checkPaintProperty<Class>(Key, &Class::get##Name, &Class::set##Name,  \
                                            &Class::getDefault##Name,                   \
                                            &Class::get##Name##Transition,              \
                                            &Class::set##Name##Transition);
