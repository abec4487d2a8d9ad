// The factories that every handler starts with. Defined in module/, the one place that knows every format.
#pragma once

#include <span>

#include "KvMetaData/Handler.h"

namespace KvMetaData {

using FactoryCreator = IMetaDataFactory* (*)(IMetaDataHandler* handler);

struct FactoryRegistration {
    FactoryCreator create;
    double priority;
};

std::span<const FactoryRegistration> FactoryRegistrationTable();

}  // namespace KvMetaData
