// A doubly linked list of borrowed or owned elements, walked front to back. Element records are
// engine blocks; the elements themselves are deleted only by Clear(true).
#pragma once

#include <cstdint>

#include "engine/core/memory_manager.h"

template <class T>
class SLinkedList {
 public:
  struct Node {
    Node* next;
    Node* prev;
    T* item;
  };

  SLinkedList() = default;
  ~SLinkedList() { Clear(false); }
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;

  void AddTail(T* item) { Link(NewNode(item), tail_, nullptr); }
  void AddHead(T* item) { Link(NewNode(item), nullptr, head_); }

  // Removes the first node holding the item; false when absent. The item itself is not touched.
  bool Remove(T* item) {
    for (Node* n = head_; n; n = n->next) {
      if (n->item != item) continue;
      Unlink(n);
      return true;
    }
    return false;
  }

  T* PopHead() {
    if (!head_) return nullptr;
    T* item = head_->item;
    Unlink(head_);
    return item;
  }

  bool Contains(const T* item) const {
    for (Node* n = head_; n; n = n->next)
      if (n->item == item) return true;
    return false;
  }

  // Empties the list; deleteItems also deletes every element.
  void Clear(bool deleteItems) {
    while (head_) {
      T* item = head_->item;
      Unlink(head_);
      if (deleteItems) delete item;
    }
  }

  int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  Node* Head() const { return head_; }
  Node* Tail() const { return tail_; }

  class Iterator {
   public:
    explicit Iterator(Node* n) : n_(n) {}
    T* operator*() const { return n_->item; }
    Iterator& operator++() {
      n_ = n_->next;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return n_ != o.n_; }

   private:
    Node* n_;
  };
  Iterator begin() const { return Iterator(head_); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  static Node* NewNode(T* item) {
    auto* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node), true));
    n->item = item;
    return n;
  }
  void Link(Node* n, Node* after, Node* before) {
    n->prev = after;
    n->next = before;
    if (after) after->next = n; else head_ = n;
    if (before) before->prev = n; else tail_ = n;
    ++count_;
  }
  void Unlink(Node* n) {
    if (n->prev) n->prev->next = n->next; else head_ = n->next;
    if (n->next) n->next->prev = n->prev; else tail_ = n->prev;
    MemoryManager::Free(n);
    --count_;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
};
