// The codes that a failed module or type initialisation carries in its ImportError text,
// one per step that can fail, named after what failed. Their numbers are part of the texts
// that users see; -1010 to -1012 are not used.
#pragma once

enum class PyShImportCode : int {
    // Steps of the module's import ("One or more errors occurred while loading the module").
    VersionAttrFailure = -1001,          // adding the module attribute VERSION
    ModuleVersionTypeFailure = -1004,    // adding the type _ModuleVersionType
    BinderySetupFailure = -1005,         // setting up _bindery with its sub-modules
    GeneratedModuleFailure = -1006,      // creating the module object and its generated types
    ClrHostStartFailure = -1007,         // starting the CLR host and binding the managed bridge
    FallowImportFailure = -1008,         // importing orlask.fallow with its capsule
    SpeculariumImportFailure = -1009,    // importing orlask.specularium with its capsules
    CompatThresholdAttrFailure = -1019,  // adding _BACKWARD_COMPATIBILITY_THRESHOLD

    // Module and sub-module set-up ("Module initialization internal error").
    SubModuleAttachFailure = -1002,  // attaching a sub-module to its parent
    ModuleCreateFailure = -1003,     // creating a module object
    PackageAttrFailure = -1022,      // adding the module attribute __package__

    // Type set-up ("Type initialization internal error").
    EnumTypeCreateFailure = -1013,        // creating an enumeration type
    TypeAddFailure = -1014,               // adding a type to a module
    TypeReadyFailure = -1015,             // readying a static type
    HostMarkerFailure = -1016,            // setting the host marker
    AdditionalInterfacesFailure = -1017,  // setting the additional-interfaces marker
    ImplicitInterfacesFailure = -1018,    // setting the implicit-interfaces marker
    TypeMemberAddFailure = -1020,         // adding a member to a type's dictionary
    CastableMarkerFailure = -1021,        // setting the castable marker
};
