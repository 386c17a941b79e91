using System.Runtime.CompilerServices;

// Every entry point and callback uses blittable types only; bool and char keep their
// native one- and two-byte forms.
[assembly: DisableRuntimeMarshalling]
