// Chained hash table with integer keys: a power-of-two bucket count, nodes kept per bucket in
// insertion order, several nodes may share a key. Values are borrowed until Clear says otherwise.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/core/memory_manager.h"

template <class T>
class HashIterator;

template <class T>
class Hash {
 public:
  struct Node {
    Node* prev;
    Node* next;
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* head;
    Node* tail;
  };

  // What Clear does with each value.
  enum ClearMode { kKeepValues = 0, kDeleteObjects = 1, kFreeBlocks = 2, kDestroyAndFreeBlocks = 3 };

  Hash() = default;
  explicit Hash(int32_t bucketCount) { Init(bucketCount); }
  ~Hash() { Free(kKeepValues); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  // Makes the bucket block; bucketCount must be a power of two.
  void Init(int32_t bucketCount) {
    Free(kKeepValues);
    mask_ = bucketCount - 1;
    buckets_ = static_cast<Bucket*>(MemoryManager::Alloc(sizeof(Bucket) * size_t(bucketCount), "Platform/Hash", 187, true));
    count_ = 0;
  }

  // Clears with the mode and frees the bucket block.
  void Free(int mode) {
    if (!buckets_) return;
    Clear(mode);
    MemoryManager::Free(buckets_);
    buckets_ = nullptr;
  }

  // Appends at the tail of the key's bucket; the new node.
  Node* Insert(int32_t key, T* value) {
    auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), "Platform/Hash", 306, true));
    node->key = key;
    node->value = value;
    Bucket& b = buckets_[key & mask_];
    node->prev = b.tail;
    if (b.tail) b.tail->next = node; else b.head = node;
    b.tail = node;
    ++count_;
    return node;
  }

  T* Find(int32_t key) const {
    if (!buckets_) return nullptr;
    for (Node* n = buckets_[key & mask_].head; n; n = n->next)
      if (n->key == key) return n->value;
    return nullptr;
  }

  bool Delete(int32_t key) {
    if (!buckets_) return false;
    for (Node* n = buckets_[key & mask_].head; n; n = n->next) {
      if (n->key != key) continue;
      Remove(n);
      return true;
    }
    return false;
  }

  // Callers whose keys can collide (several values under one hash) walk a bucket themselves and
  // tell the values apart: the head of the bucket that key selects, and the bucket at index.
  Node* BucketHead(int32_t key) const { return buckets_ ? buckets_[key & mask_].head : nullptr; }
  const Bucket* BucketAt(int32_t index) const {
    return buckets_ && index >= 0 && index <= mask_ ? &buckets_[index] : nullptr;
  }
  // Unlinks and frees one node of this hash; its value stays the caller's.
  void Remove(Node* node) {
    Bucket& b = buckets_[node->key & mask_];
    if (node->prev) node->prev->next = node->next; else b.head = node->next;
    if (node->next) node->next->prev = node->prev; else b.tail = node->prev;
    MemoryManager::Free(node);
    --count_;
  }

  // Empties every bucket, last to first; the bucket block stays.
  void Clear(int mode) {
    if (!buckets_) return;
    for (int32_t i = mask_; i >= 0; --i) {
      Node* n = buckets_[i].head;
      buckets_[i].head = buckets_[i].tail = nullptr;
      while (n) {
        Node* next = n->next;
        DisposeValue(n->value, mode);
        MemoryManager::Free(n);
        --count_;
        n = next;
      }
    }
  }

  HashIterator<T> GetIterator() const;

  int32_t Count() const { return count_; }
  int32_t Mask() const { return mask_; }
  bool HasBuckets() const { return buckets_ != nullptr; }

 private:
  friend class HashIterator<T>;

  static void DisposeValue(T* value, int mode) {
    if (!value) return;
    if (mode == kDeleteObjects) {
      delete value;
    } else if (mode == kFreeBlocks || mode == kDestroyAndFreeBlocks) {
      if (mode == kDestroyAndFreeBlocks && !std::is_trivially_destructible_v<T>) value->~T();
      MemoryManager::Free(value);
    }
  }

  Bucket* buckets_ = nullptr;
  int32_t mask_ = -1;
  int32_t count_ = 0;
};

// Walks a hash bucket by bucket, insertion order within a bucket.
template <class T>
class HashIterator {
 public:
  explicit HashIterator(const Hash<T>* hash) : hash_(hash) {}

  T* NextBucket() {
    for (; hash_->buckets_ && bucket_ >= 0 && bucket_ <= hash_->mask_; ++bucket_) {
      if (typename Hash<T>::Node* head = hash_->buckets_[bucket_].head) {
        node_ = head;
        return head->value;
      }
    }
    bucket_ = -1;
    node_ = nullptr;
    return nullptr;
  }

  T* Next() {
    if (!node_) return nullptr;
    if (node_->next) {
      node_ = node_->next;
      return node_->value;
    }
    ++bucket_;
    return NextBucket();
  }

  T* Current() const { return node_ ? node_->value : nullptr; }
  int32_t BucketIndex() const { return bucket_; }

 private:
  template <class U>
  friend class Hash;
  const Hash<T>* hash_;
  int32_t bucket_ = 0;
  typename Hash<T>::Node* node_ = nullptr;
};

template <class T>
HashIterator<T> Hash<T>::GetIterator() const {
  HashIterator<T> it(this);
  it.NextBucket();
  return it;
}
