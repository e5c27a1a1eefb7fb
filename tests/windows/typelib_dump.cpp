// Prints the type library of a file as the system's type library loader sees
// it: one line for the library, each module, function and parameter, in the
// form that inspect_dll.py renders its own reading in.
#include <windows.h>
#include <oleauto.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

std::string Narrow(const wchar_t *text) {
    if (text == nullptr) return "None";
    // With length -1 the size includes the terminating zero: "abc" gives 4, and the string is made
    // 3 long. The second call writes all 4 bytes, the last one onto the string's own terminator. A
    // failed conversion gives size 0 and an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// Takes over a string that the loader allocated.
std::string Take(BSTR text) {
    // The text has to be copied before the BSTR is freed. A null BSTR becomes "None", and
    // SysFreeString ignores null.
    std::string narrow = Narrow(text);
    SysFreeString(text);
    return narrow;
}

std::string Guid(const GUID &guid) {
    if (IsEqualGUID(guid, GUID_NULL)) return "None";
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    std::string narrow = Narrow(text);
    // StringFromGUID2 writes upper-case hex digits. The cast to unsigned char is there because
    // tolower is undefined for negative values.
    for (char &c : narrow) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return narrow;
}

std::string Type(const TYPEDESC &type) {
    switch (type.vt) {
    // Pointers are followed to the type they point at, one star for each level: a pointer to VT_R8
    // prints as "double*". A type without a case keeps its number, so VT_UI4 prints as "vt19".
    case VT_PTR: return Type(*type.lptdesc) + "*";
    case VT_I4: return "long";
    case VT_INT: return "int";
    case VT_R8: return "double";
    case VT_I1: return "char";
    case VT_LPSTR: return "LPSTR";
    default: return "vt" + std::to_string(type.vt);
    }
}

void PrintFunction(ITypeInfo *info, UINT index) {
    FUNCDESC *function = nullptr;
    if (FAILED(info->GetFuncDesc(index, &function))) return;
    // GetNames puts the function's own name first and the parameters after it, and count says how
    // many entries it filled.
    BSTR names[32] = {};
    UINT count = 0;
    info->GetNames(function->memid, names, 32, &count);
    BSTR dll = nullptr, entry = nullptr, doc = nullptr;
    WORD ordinal = 0;
    // The call fails for a function that has no DLL entry; dll then stays null and both columns
    // print "None".
    const bool has_entry = SUCCEEDED(info->GetDllEntry(function->memid, function->invkind, &dll, &entry, &ordinal));
    info->GetDocumentation(function->memid, nullptr, &doc, nullptr, nullptr);
    // The temporary strings live until printf returns, so their c_str pointers stay valid. The
    // names go through Narrow and not Take because they are freed together at the end.
    std::printf("function %s memid=0x%08lx funckind=%d invkind=%d callconv=%d result=%s dll=%s entry=%s doc=%s\n",
                count > 0 ? Narrow(names[0]).c_str() : "None", static_cast<unsigned long>(function->memid),
                function->funckind, function->invkind, function->callconv,
                Type(function->elemdescFunc.tdesc).c_str(), Take(dll).c_str(),
                has_entry ? Take(entry).c_str() : "None", Take(doc).c_str());
    for (SHORT p = 0; p < function->cParams; ++p) {
        const ELEMDESC &param = function->lprgelemdescParam[p];
        // Entry 0 is the function, so parameter p has name p + 1. With a count of 3, parameters 0
        // and 1 have names and parameter 2 prints "None".
        std::printf("param %s %s flags=%u\n", p + 1 < static_cast<SHORT>(count) ? Narrow(names[p + 1]).c_str() : "None",
                    Type(param.tdesc).c_str(), param.paramdesc.wParamFlags);
    }
    for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    info->ReleaseFuncDesc(function);
}

void PrintTypeInfo(ITypeInfo *info) {
    TYPEATTR *type = nullptr;
    if (FAILED(info->GetTypeAttr(&type))) return;
    BSTR name = nullptr, doc = nullptr;
    // MEMBERID_NIL asks for the name and documentation of the type itself instead of one of its
    // members.
    info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr);
    std::printf("typeinfo %s kind=%d guid=%s doc=%s\n", Take(name).c_str(), type->typekind, Guid(type->guid).c_str(),
                Take(doc).c_str());
    for (UINT f = 0; f < type->cFuncs; ++f) PrintFunction(info, f);
    // The attributes hold the function count that the loop reads, so they are released after it.
    info->ReleaseTypeAttr(type);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: typelib_dump FILE\n");
        return 2;
    }
    const std::wstring path(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    ITypeLib *library = nullptr;
    // REGKIND_NONE loads the library without registering it, so a dump leaves the registry alone.
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) {
        std::fprintf(stderr, "no type library in %s\n", argv[1]);
        return 1;
    }
    TLIBATTR *attributes = nullptr;
    library->GetLibAttr(&attributes);
    // The loader adds the flag that says the library came from a file.
    const unsigned flags = attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE;
    BSTR name = nullptr, doc = nullptr, helpfile = nullptr;
    // Index -1 stands for the library itself, not for one of its type descriptions.
    library->GetDocumentation(-1, &name, &doc, nullptr, &helpfile);
    std::printf("library %s guid=%s lcid=%lu syskind=%d version=%u.%u flags=%u helpfile=%s doc=%s\n",
                Take(name).c_str(), Guid(attributes->guid).c_str(), static_cast<unsigned long>(attributes->lcid),
                attributes->syskind, attributes->wMajorVerNum, attributes->wMinorVerNum, flags,
                Take(helpfile).c_str(), Take(doc).c_str());
    library->ReleaseTLibAttr(attributes);
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ITypeInfo *info = nullptr;
        if (FAILED(library->GetTypeInfo(i, &info))) continue;
        PrintTypeInfo(info);
        info->Release();
    }
    library->Release();
    return 0;
}
