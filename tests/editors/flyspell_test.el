;;; flyspell_test.el --- misfix driven by Emacs's ispell and flyspell  -*- lexical-binding: t -*-

;; Run by run_emacs as
;;   emacs --batch -Q -l flyspell_test.el
;; with MISFIX (the program), DICTIONARY (the word list) and LETTER (a copy
;; of the sample letter) in the environment.  Prints what it checks and
;; ends with status 0 when every check holds, 1 otherwise.

(require 'ispell)
(require 'flyspell)
(require 'cl-lib)

(setq ispell-program-name (getenv "MISFIX"))
(setq ispell-extra-args (list "--no-personal" "-d" (getenv "DICTIONARY")))
(setq flyspell-issue-message-flag nil)

(defvar misfix-failures 0)

(defun misfix-expect (what got wanted)
  (if (equal got wanted)
      (message "ok: %s" what)
    (setq misfix-failures (1+ misfix-failures))
    (message "FAILED: %s\n  got:    %S\n  wanted: %S" what got wanted)))

(defconst misfix-letter-misspellings
  '("recieved" "seperate" "definately" "accomodate" "Quennell" "untill"))

(defun misfix-marked-words ()
  "The words that flyspell marked, in buffer order."
  (let (marked)
    (dolist (o (overlays-in (point-min) (point-max)))
      (when (flyspell-overlay-p o)
        (push (cons (overlay-start o)
                    (buffer-substring-no-properties (overlay-start o) (overlay-end o)))
              marked)))
    (mapcar #'cdr (sort marked (lambda (a b) (< (car a) (car b)))))))

(defun misfix-flyspell-buffer (large-region &optional wanted)
  (let ((flyspell-large-region large-region)
        (wanted (or wanted misfix-letter-misspellings)))
    (flyspell-delete-all-overlays)
    (flyspell-buffer)
    ;; The large-region check ends in a process sentinel: wait for it.
    (let ((limit 600))
      (while (and (> limit 0) (get-process "ispell")
                  (not (equal (length (misfix-marked-words)) (length wanted))))
        (accept-process-output nil 0.1)
        (setq limit (1- limit))))
    (misfix-marked-words)))

(find-file (getenv "LETTER"))
(text-mode)
(flyspell-mode 1)

(misfix-expect "the letter is larger than flyspell's large region"
               (> (buffer-size) flyspell-large-region) t)
(misfix-expect "flyspell-buffer, the region through misfix -l"
               (misfix-flyspell-buffer flyspell-large-region) misfix-letter-misspellings)
(misfix-expect "flyspell-buffer, every word through the pipe"
               (misfix-flyspell-buffer nil) misfix-letter-misspellings)

;; ispell-word on "recieved": the choices it would show, and the first one
;; taken, as a user picking it would.
(goto-char (point-min))
(search-forward "recieved")
(backward-word)
(let (offered)
  (cl-letf (((symbol-function 'ispell-command-loop)
             (lambda (miss _guess _word _start _end)
               (setq offered miss)
               (car miss))))
    (ispell-word))
  (misfix-expect "ispell-word offers the suggestions" offered '("received" "relieved")))
(misfix-expect "the first suggestion taken"
               (buffer-substring-no-properties (line-beginning-position) (line-end-position))
               "Thank you for your letter of the fourth of March. I received it on Monday,")
(goto-char (point-min))
(search-forward "Monday")
(let (offered)
  (cl-letf (((symbol-function 'ispell-command-loop)
             (lambda (miss _guess _word _start _end) (setq offered (or miss 'none)) nil)))
    (ispell-word))
  (misfix-expect "ispell-word on a right word asks nothing" offered nil))

;; The key i of ispell-word, as ispell-command-loop does it: the word sent
;; with *, and the personal dictionary saved (#) at the end of ispell-word.
;; This part runs with the personal dictionary, under the private
;; XDG_DATA_HOME that run_emacs sets.
(ispell-kill-ispell t)
(setq ispell-extra-args (list "-d" (getenv "DICTIONARY")))
(setq ispell-silently-savep t)
(goto-char (point-min))
(search-forward "Quennell")
(backward-word)
(cl-letf (((symbol-function 'ispell-command-loop)
           (lambda (_miss _guess word _start _end)
             (ispell-send-string (concat "*" word "\n"))
             (setq ispell-pdict-modified-p '(t))
             nil)))
  (ispell-word))
(let ((personal (expand-file-name "telvarn/PERSONAL.LIS" (getenv "XDG_DATA_HOME"))))
  ;; The pipe writes it at the #; wait for the file, with a limit.
  (let ((limit 600))
    (while (and (> limit 0) (not (file-exists-p personal)))
      (accept-process-output nil 0.1)
      (setq limit (1- limit))))
  (misfix-expect "the word saved in the personal dictionary"
                 (and (file-exists-p personal)
                      (with-temp-buffer
                        (set-buffer-multibyte nil)
                        (insert-file-contents-literally personal)
                        (buffer-string)))
                 "quennell\r\n\032"))
;; "recieved" was corrected above, "Quennell" is now the user's word.
(let ((left '("seperate" "definately" "accomodate" "untill")))
  (misfix-expect "flyspell-buffer with the personal dictionary"
                 (misfix-flyspell-buffer flyspell-large-region left) left))

(kill-emacs (if (= misfix-failures 0) 0 1))
