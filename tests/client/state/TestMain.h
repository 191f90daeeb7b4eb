#pragma once

// Several test classes in one executable: each file registers its class, main runs them all.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace testing {

using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<Factory> &registry();

template <class T>
struct Registrar
{
    Registrar()
    {
        registry().push_back([] { return std::make_unique<T>(); });
    }
};

} // namespace testing

#define CALVEX_REGISTER_TEST(Class) static testing::Registrar<Class> registrar##Class
