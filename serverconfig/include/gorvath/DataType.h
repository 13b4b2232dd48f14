#pragma once

namespace gorvath {

// The three data files, in the order they are seeded.
enum class DataType { locationsCategories, locationsAddresses, configs };

// Whose seed files the data providers read.
enum class Referrer { tavrin, quorvane };

}  // namespace gorvath
