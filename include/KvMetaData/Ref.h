// The counted pointer for every interface with AddRef and Release.
#pragma once

#include <utility>

namespace KvMetaData {

template <class T>
class Ref {
public:
    Ref() = default;
    /// Adds a reference of its own.
    explicit Ref(T* object) : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    Ref(const Ref& other) : Ref(other.m_object) {}
    Ref(Ref&& other) noexcept : m_object(other.Detach()) {}
    template <class Derived>
    Ref(Ref<Derived> other) : m_object(other.Detach()) {}
    ~Ref() { Reset(); }

    Ref& operator=(Ref other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }

    /// Takes over a reference that the caller already holds.
    static Ref Adopt(T* object) {
        Ref ref;
        ref.m_object = object;
        return ref;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    /// Empties this pointer and lends it as the out argument of a call that hands out a reference.
    T** Put() {
        Reset();
        return &m_object;
    }

    /// Gives the reference to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }

    void Reset() {
        if (T* object = Detach()) object->Release();
    }

private:
    T* m_object = nullptr;
};

/// Makes an object whose count starts at 0 and holds its first reference.
template <class T, class... Arguments>
Ref<T> MakeRef(Arguments&&... arguments) {
    return Ref<T>(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace KvMetaData
