// The generated class types of orlask.sheetvellum that other files use: type objects,
// gates, validity queries, class converters and post-initialisation functions. One file
// per class (PyC_<tag>_<Name>.cpp) defines them.
#pragma once

#include <Python.h>

#include <string>

#include "bindings/PyHT.h"

// Config
SV_DECLARE_GENERATED_CLASS(F0453045, Config)
int wrpPy_eypi_F0453045_Config();

// WeftAbstractCalculationEngine
SV_DECLARE_GENERATED_CLASS(3D293881, WeftAbstractCalculationEngine)
SV_DECLARE_CLASS_ARG_CONVERTER(3D293881, WeftAbstractCalculationEngine)
SV_DECLARE_CLASS_RESULT_CONVERTER(3D293881, WeftAbstractCalculationEngine)

// WeftCacheForStream
SV_DECLARE_GENERATED_CLASS(6147A5E1, WeftCacheForStream)
SV_DECLARE_CLASS_ARG_CONVERTER(6147A5E1, WeftCacheForStream)
SV_DECLARE_CLASS_RESULT_CONVERTER(6147A5E1, WeftCacheForStream)

// WeftCalculationData
SV_DECLARE_GENERATED_CLASS(9B5A00BD, WeftCalculationData)
SV_DECLARE_CLASS_ARG_CONVERTER(9B5A00BD, WeftCalculationData)

// WeftCellException
SV_DECLARE_GENERATED_CLASS(932856B5, WeftCellException)

// VellumControllerBase
SV_DECLARE_GENERATED_CLASS(AACD27F7, VellumControllerBase)

// VellumService
SV_DECLARE_GENERATED_CLASS(1EA387D5, VellumService)

// VellumWorkbook
SV_DECLARE_GENERATED_CLASS(6BD5EAAE, VellumWorkbook)
int wrpPy_eypi_6BD5EAAE_VellumWorkbook();

// WeftReferredArea
SV_DECLARE_GENERATED_CLASS(186410AF, WeftReferredArea)

// VellumOptions
SV_DECLARE_GENERATED_CLASS(E3600F1E, VellumOptions)

// WeftUpdateMonitor
SV_DECLARE_GENERATED_CLASS(CF9D98CA, WeftUpdateMonitor)
SV_DECLARE_CLASS_ARG_CONVERTER(CF9D98CA, WeftUpdateMonitor)
SV_DECLARE_CLASS_RESULT_CONVERTER(CF9D98CA, WeftUpdateMonitor)

// WeftWorkbookSettings
SV_DECLARE_GENERATED_CLASS(4F5C8610, WeftWorkbookSettings)
SV_DECLARE_CLASS_ARG_CONVERTER(4F5C8610, WeftWorkbookSettings)
SV_DECLARE_CLASS_RESULT_CONVERTER(4F5C8610, WeftWorkbookSettings)

// IVellumService (an interface: its argument converter fills a record)
SV_DECLARE_GENERATED_CLASS(679F075E, IVellumService)
int wrpPy_conv_py_to_clr_679F075E_IVellumService(PyObject* obj, VariantArg* out);
