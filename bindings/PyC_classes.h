// The generated class types of orlask.sheetvellum that other files use: type objects,
// gates, validity queries (exported: true with the binding message copied when the type's
// table is not valid), class converters and post-initialisation functions. One file
// per class (PyC_<tag>_<Name>.cpp) defines them.
#pragma once

#include <Python.h>

#include <string>

#include "bindings/PyHT.h"

// Config
SV_DECLARE_GENERATED_CLASS(F0453045, Config)
bool wrpPy_bltp_F0453045_Config_is_not_valid(std::string& out);
int wrpPy_eypi_F0453045_Config();

// WeftAbstractCalculationEngine
SV_DECLARE_GENERATED_CLASS(3D293881, WeftAbstractCalculationEngine)
bool wrpPy_bltp_3D293881_WeftAbstractCalculationEngine_is_not_valid(std::string& out);
SV_DECLARE_CLASS_ARG_CONVERTER(3D293881, WeftAbstractCalculationEngine)
SV_DECLARE_CLASS_RESULT_CONVERTER(3D293881, WeftAbstractCalculationEngine)

// WeftCacheForStream
SV_DECLARE_GENERATED_CLASS(6147A5E1, WeftCacheForStream)
bool wrpPy_bltp_6147A5E1_WeftCacheForStream_is_not_valid(std::string& out);
SV_DECLARE_CLASS_ARG_CONVERTER(6147A5E1, WeftCacheForStream)
SV_DECLARE_CLASS_RESULT_CONVERTER(6147A5E1, WeftCacheForStream)

// WeftCalculationData
SV_DECLARE_GENERATED_CLASS(9B5A00BD, WeftCalculationData)
bool wrpPy_bltp_9B5A00BD_WeftCalculationData_is_not_valid(std::string& out);
SV_DECLARE_CLASS_ARG_CONVERTER(9B5A00BD, WeftCalculationData)

// WeftCellException
SV_DECLARE_GENERATED_CLASS(932856B5, WeftCellException)
bool wrpPy_bltp_932856B5_WeftCellException_is_not_valid(std::string& out);

// VellumControllerBase
SV_DECLARE_GENERATED_CLASS(AACD27F7, VellumControllerBase)
bool wrpPy_bltp_AACD27F7_VellumControllerBase_is_not_valid(std::string& out);

// VellumService
SV_DECLARE_GENERATED_CLASS(1EA387D5, VellumService)
bool wrpPy_bltp_1EA387D5_VellumService_is_not_valid(std::string& out);

// VellumWorkbook
SV_DECLARE_GENERATED_CLASS(6BD5EAAE, VellumWorkbook)
bool wrpPy_bltp_6BD5EAAE_VellumWorkbook_is_not_valid(std::string& out);
int wrpPy_eypi_6BD5EAAE_VellumWorkbook();

// WeftReferredArea
SV_DECLARE_GENERATED_CLASS(186410AF, WeftReferredArea)
bool wrpPy_bltp_186410AF_WeftReferredArea_is_not_valid(std::string& out);

// VellumOptions
SV_DECLARE_GENERATED_CLASS(E3600F1E, VellumOptions)
bool wrpPy_bltp_E3600F1E_VellumOptions_is_not_valid(std::string& out);

// WeftUpdateMonitor
SV_DECLARE_GENERATED_CLASS(CF9D98CA, WeftUpdateMonitor)
bool wrpPy_bltp_CF9D98CA_WeftUpdateMonitor_is_not_valid(std::string& out);
SV_DECLARE_CLASS_ARG_CONVERTER(CF9D98CA, WeftUpdateMonitor)
SV_DECLARE_CLASS_RESULT_CONVERTER(CF9D98CA, WeftUpdateMonitor)

// WeftWorkbookSettings
SV_DECLARE_GENERATED_CLASS(4F5C8610, WeftWorkbookSettings)
bool wrpPy_bltp_4F5C8610_WeftWorkbookSettings_is_not_valid(std::string& out);
SV_DECLARE_CLASS_ARG_CONVERTER(4F5C8610, WeftWorkbookSettings)
SV_DECLARE_CLASS_RESULT_CONVERTER(4F5C8610, WeftWorkbookSettings)

// IVellumService (an interface: its argument converter fills a record)
SV_DECLARE_GENERATED_CLASS(679F075E, IVellumService)
bool wrpPy_bltp_679F075E_IVellumService_is_not_valid(std::string& out);
int wrpPy_conv_py_to_clr_679F075E_IVellumService(PyObject* obj, VariantArg* out);
