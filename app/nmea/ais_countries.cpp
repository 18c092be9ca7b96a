// Maritime Identification Digits: country or territory name and two-letter code.
// Generated table, indexed by MID; an empty name means the MID is not allocated.

#include "app/nmea/ais_countries.hpp"

namespace aisutils {

namespace {

// Turns a three-digit Maritime Identification Digits number into a display name or a two-letter
// code by direct array indexing, with no search. Both lookups share one constant table and the
// same two bounds: the number is checked against the bounds, the lower bound is subtracted, and
// one field of the row is returned. Nothing here changes at run time, so the lookups need no
// set-up, keep no state between calls and can run in any order or on several threads without a
// lock. An unknown number gives an empty string and never a null pointer, whether it falls outside
// the table or on a row without a country.
struct Country {
    // Display text in plain ASCII, so it needs no character conversion before it is shown. It does
    // not identify a number: Panama stands in twelve rows, 351 to 357 and 370 to 374. Some rows
    // name a territory rather than the state it belongs to, such as Madeira at 255.
    const char* name;
    // Two letters, or empty in the same rows where the name is empty. Several names can share a
    // code: the rows 501, 607, 618 and 635 have four different names and all carry TF. A code
    // therefore cannot be turned back into one name or one number, and code that groups vessels by
    // it joins those territories together.
    const char* code;
};

// Number of the first row, and also the offset that both lookups subtract, so it has to change
// together with the start of the table. If it were lowered to 200 without a new row in front,
// every lookup would move by one: 211 would read index 11, which is Cyprus, instead of index 10,
// which is Germany.
constexpr int kFirstMid = 201;
// Number of the last row, inclusive. Raising it without adding rows still compiles, because C++
// fills the missing array elements with zeroes; their two pointers would then be null instead of
// empty strings, and a caller that reads the text would crash or worse. Lowering it without
// removing rows does not compile, as there are then more initialisers than elements.
constexpr int kLastMid = 775;

// One row for each number from first to last, 775 - 201 + 1 = 575 rows, gaps included. Only the
// position of a row ties it to its number; the number written behind it is a comment that the
// compiler does not check. A number without a country must therefore keep its empty row: deleting
// the one for 217 would make 218 return Denmark instead of Germany, shift all later rows too, and
// leave null pointers in the last element. To assign a number, fill in its existing row rather
// than insert a new one.
constexpr Country kCountries[kLastMid - kFirstMid + 1] = {
    {"Albania", "AL"}, // 201
    {"Andorra", "AD"}, // 202
    {"Austria", "AT"}, // 203
    {"Azores", "AZ"}, // 204
    {"Belgium", "BE"}, // 205
    {"Belarus", "BY"}, // 206
    {"Bulgaria", "BG"}, // 207
    {"Vatican City State", "VA"}, // 208
    {"Cyprus", "CY"}, // 209
    {"Cyprus", "CY"}, // 210
    {"Germany", "DE"}, // 211
    {"Cyprus", "CY"}, // 212
    {"Georgia", "GE"}, // 213
    {"Moldova", "MD"}, // 214
    {"Malta", "MT"}, // 215
    {"Armenia", "AM"}, // 216
    {"", ""}, // 217
    {"Germany", "DE"}, // 218
    {"Denmark", "DK"}, // 219
    {"Denmark", "DK"}, // 220
    {"", ""}, // 221
    {"", ""}, // 222
    {"", ""}, // 223
    {"Spain", "ES"}, // 224
    {"Spain", "ES"}, // 225
    {"France", "FR"}, // 226
    {"France", "FR"}, // 227
    {"France", "FR"}, // 228
    {"Malta", "MT"}, // 229
    {"Finland", "FI"}, // 230
    {"Faroe Islands", "FO"}, // 231
    {"Great Britain", "GB"}, // 232
    {"Great Britain", "GB"}, // 233
    {"Great Britain", "GB"}, // 234
    {"Great Britain", "GB"}, // 235
    {"Gibraltar", "GI"}, // 236
    {"Greece", "GR"}, // 237
    {"Croatia", "HR"}, // 238
    {"Greece", "GR"}, // 239
    {"Greece", "GR"}, // 240
    {"Greece", "GR"}, // 241
    {"Morocco", "MA"}, // 242
    {"Hungary", "HU"}, // 243
    {"Netherlands", "NL"}, // 244
    {"Netherlands", "NL"}, // 245
    {"Netherlands", "NL"}, // 246
    {"Italy", "IT"}, // 247
    {"Malta", "MT"}, // 248
    {"Malta", "MT"}, // 249
    {"Ireland", "IE"}, // 250
    {"Iceland", "IS"}, // 251
    {"Liechtenstein", "LI"}, // 252
    {"Luxembourg", "LU"}, // 253
    {"Monaco", "MC"}, // 254
    {"Madeira", "PT"}, // 255
    {"Malta", "MT"}, // 256
    {"Norway", "NO"}, // 257
    {"Norway", "NO"}, // 258
    {"Norway", "NO"}, // 259
    {"", ""}, // 260
    {"Poland", "PL"}, // 261
    {"Montenegro", "ME"}, // 262
    {"Portugal", "PT"}, // 263
    {"Romania", "RO"}, // 264
    {"Sweden", "SE"}, // 265
    {"Sweden", "SE"}, // 266
    {"Slovak Republic", "SK"}, // 267
    {"San Marino", "SM"}, // 268
    {"Switzerland", "CH"}, // 269
    {"Czech Republic", "CZ"}, // 270
    {"Turkey", "TR"}, // 271
    {"Ukraine", "UA"}, // 272
    {"Russian", "RU"}, // 273
    {"Macedonia", "MK"}, // 274
    {"Latvia", "LV"}, // 275
    {"Estonia", "EE"}, // 276
    {"Lithuania", "LT"}, // 277
    {"Slovenia", "SI"}, // 278
    {"Serbia", "RS"}, // 279
    {"", ""}, // 280
    {"", ""}, // 281
    {"", ""}, // 282
    {"", ""}, // 283
    {"", ""}, // 284
    {"", ""}, // 285
    {"", ""}, // 286
    {"", ""}, // 287
    {"", ""}, // 288
    {"", ""}, // 289
    {"", ""}, // 290
    {"", ""}, // 291
    {"", ""}, // 292
    {"", ""}, // 293
    {"", ""}, // 294
    {"", ""}, // 295
    {"", ""}, // 296
    {"", ""}, // 297
    {"", ""}, // 298
    {"", ""}, // 299
    {"", ""}, // 300
    {"Anguilla", "AI"}, // 301
    {"", ""}, // 302
    {"Alaska", "AK"}, // 303
    {"Antigua and Barbuda", "AG"}, // 304
    {"Antigua and Barbuda", "AG"}, // 305
    {"Antilles", "AN"}, // 306
    {"Aruba", "AW"}, // 307
    {"Bahamas", "BS"}, // 308
    {"Bahamas", "BS"}, // 309
    {"Bermuda", "BM"}, // 310
    {"Bahamas", "BS"}, // 311
    {"Belize", "BZ"}, // 312
    {"", ""}, // 313
    {"Barbados", "BB"}, // 314
    {"", ""}, // 315
    {"Canada", "CA"}, // 316
    {"", ""}, // 317
    {"", ""}, // 318
    {"Cayman Islands", "KY"}, // 319
    {"", ""}, // 320
    {"Costa Rica", "CR"}, // 321
    {"", ""}, // 322
    {"Cuba", "CU"}, // 323
    {"", ""}, // 324
    {"Dominica", "DM"}, // 325
    {"", ""}, // 326
    {"Dominican Republic", "DO"}, // 327
    {"", ""}, // 328
    {"Guadeloupe", "GP"}, // 329
    {"Grenada", "GD"}, // 330
    {"Greenland", "GL"}, // 331
    {"Guatemala", "GT"}, // 332
    {"", ""}, // 333
    {"Honduras", "HN"}, // 334
    {"", ""}, // 335
    {"Haiti", "HT"}, // 336
    {"", ""}, // 337
    {"United States of America", "US"}, // 338
    {"Jamaica", "JM"}, // 339
    {"", ""}, // 340
    {"Saint Kitts and Nevis", "KN"}, // 341
    {"", ""}, // 342
    {"Saint Lucia", "LC"}, // 343
    {"", ""}, // 344
    {"Mexico", "MX"}, // 345
    {"", ""}, // 346
    {"Martinique", "MQ"}, // 347
    {"Montserrat", "MS"}, // 348
    {"", ""}, // 349
    {"Nicaragua", "NI"}, // 350
    {"Panama", "PA"}, // 351
    {"Panama", "PA"}, // 352
    {"Panama", "PA"}, // 353
    {"Panama", "PA"}, // 354
    {"Panama", "PA"}, // 355
    {"Panama", "PA"}, // 356
    {"Panama", "PA"}, // 357
    {"Puerto Rico", "PR"}, // 358
    {"El Salvador", "SV"}, // 359
    {"", ""}, // 360
    {"Saint Pierre and Miquelon", "PM"}, // 361
    {"Trinidad and Tobago", "TT"}, // 362
    {"", ""}, // 363
    {"Turks and Caicos Islands", "TC"}, // 364
    {"", ""}, // 365
    {"United States of America", "US"}, // 366
    {"United States of America", "US"}, // 367
    {"United States of America", "US"}, // 368
    {"United States of America", "US"}, // 369
    {"Panama", "PA"}, // 370
    {"Panama", "PA"}, // 371
    {"Panama", "PA"}, // 372
    {"Panama", "PA"}, // 373
    {"Panama", "PA"}, // 374
    {"Saint Vincent and the Grenadines", "VC"}, // 375
    {"Saint Vincent and the Grenadines", "VC"}, // 376
    {"Saint Vincent and the Grenadines", "VC"}, // 377
    {"British Virgin Islands", "VG"}, // 378
    {"United States Virgin Islands", "VI"}, // 379
    {"", ""}, // 380
    {"", ""}, // 381
    {"", ""}, // 382
    {"", ""}, // 383
    {"", ""}, // 384
    {"", ""}, // 385
    {"", ""}, // 386
    {"", ""}, // 387
    {"", ""}, // 388
    {"", ""}, // 389
    {"", ""}, // 390
    {"", ""}, // 391
    {"", ""}, // 392
    {"", ""}, // 393
    {"", ""}, // 394
    {"", ""}, // 395
    {"", ""}, // 396
    {"", ""}, // 397
    {"", ""}, // 398
    {"", ""}, // 399
    {"", ""}, // 400
    {"Afghanistan", "AF"}, // 401
    {"", ""}, // 402
    {"Saudi Arabia", "SA"}, // 403
    {"", ""}, // 404
    {"Bangladesh", "BD"}, // 405
    {"", ""}, // 406
    {"", ""}, // 407
    {"Bahrain", "BH"}, // 408
    {"", ""}, // 409
    {"Bhutan", "BT"}, // 410
    {"", ""}, // 411
    {"China", "CN"}, // 412
    {"China", "CN"}, // 413
    {"China", "CN"}, // 414
    {"", ""}, // 415
    {"Taiwan", "TW"}, // 416
    {"Sri Lanka", "LK"}, // 417
    {"", ""}, // 418
    {"India", "IN"}, // 419
    {"", ""}, // 420
    {"", ""}, // 421
    {"Iran", "IR"}, // 422
    {"Azerbaijani Republic", "AZ"}, // 423
    {"", ""}, // 424
    {"Iraq", "IQ"}, // 425
    {"", ""}, // 426
    {"", ""}, // 427
    {"Israel", "IL"}, // 428
    {"", ""}, // 429
    {"", ""}, // 430
    {"Japan", "JP"}, // 431
    {"Japan", "JP"}, // 432
    {"", ""}, // 433
    {"Turkmenistan", "TM"}, // 434
    {"", ""}, // 435
    {"Kazakhstan", "KZ"}, // 436
    {"Uzbekistan", "UZ"}, // 437
    {"Jordan", "JO"}, // 438
    {"", ""}, // 439
    {"Korea", "KR"}, // 440
    {"Korea", "KR"}, // 441
    {"", ""}, // 442
    {"Palestine", "PS"}, // 443
    {"", ""}, // 444
    {"People's Rep. of Korea", "KP"}, // 445
    {"", ""}, // 446
    {"Kuwait", "KW"}, // 447
    {"", ""}, // 448
    {"", ""}, // 449
    {"Lebanon", "LB"}, // 450
    {"Kyrgyz Republic", "KG"}, // 451
    {"", ""}, // 452
    {"Macao", "MO"}, // 453
    {"", ""}, // 454
    {"Maldives", "MV"}, // 455
    {"", ""}, // 456
    {"Mongolia", "MN"}, // 457
    {"", ""}, // 458
    {"Nepal", "NP"}, // 459
    {"", ""}, // 460
    {"Oman", "OM"}, // 461
    {"", ""}, // 462
    {"Pakistan", "PK"}, // 463
    {"", ""}, // 464
    {"", ""}, // 465
    {"Qatar", "QA"}, // 466
    {"", ""}, // 467
    {"Syrian Arab Republic", "SY"}, // 468
    {"", ""}, // 469
    {"United Arab Emirates", "AE"}, // 470
    {"", ""}, // 471
    {"Tajikistan", "TJ"}, // 472
    {"Yemen", "YE"}, // 473
    {"", ""}, // 474
    {"Yemen", "YE"}, // 475
    {"", ""}, // 476
    {"Hong Kong", "HK"}, // 477
    {"Bosnia and Herzegovina", "BA"}, // 478
    {"", ""}, // 479
    {"", ""}, // 480
    {"", ""}, // 481
    {"", ""}, // 482
    {"", ""}, // 483
    {"", ""}, // 484
    {"", ""}, // 485
    {"", ""}, // 486
    {"", ""}, // 487
    {"", ""}, // 488
    {"", ""}, // 489
    {"", ""}, // 490
    {"", ""}, // 491
    {"", ""}, // 492
    {"", ""}, // 493
    {"", ""}, // 494
    {"", ""}, // 495
    {"", ""}, // 496
    {"", ""}, // 497
    {"", ""}, // 498
    {"", ""}, // 499
    {"", ""}, // 500
    {"Adelie Land", "TF"}, // 501
    {"", ""}, // 502
    {"Australia", "AU"}, // 503
    {"", ""}, // 504
    {"", ""}, // 505
    {"Myanmar", "MM"}, // 506
    {"", ""}, // 507
    {"Brunei Darussalam", "BN"}, // 508
    {"", ""}, // 509
    {"Micronesia", "FM"}, // 510
    {"Palau", "PW"}, // 511
    {"New Zealand", "NZ"}, // 512
    {"", ""}, // 513
    {"Cambodia", "KH"}, // 514
    {"Cambodia", "KH"}, // 515
    {"Christmas Island", "CX"}, // 516
    {"", ""}, // 517
    {"Cook Islands", "CK"}, // 518
    {"", ""}, // 519
    {"Fiji", "FJ"}, // 520
    {"", ""}, // 521
    {"", ""}, // 522
    {"Cocos", "CC"}, // 523
    {"", ""}, // 524
    {"Indonesia", "ID"}, // 525
    {"", ""}, // 526
    {"", ""}, // 527
    {"", ""}, // 528
    {"Kiribati", "KI"}, // 529
    {"", ""}, // 530
    {"Lao People's Dem. Rep.", "LA"}, // 531
    {"", ""}, // 532
    {"Malaysia", "MY"}, // 533
    {"", ""}, // 534
    {"", ""}, // 535
    {"Northern Mariana Islands", "MP"}, // 536
    {"", ""}, // 537
    {"Marshall Islands", "MH"}, // 538
    {"", ""}, // 539
    {"New Caledonia", "NC"}, // 540
    {"", ""}, // 541
    {"Niue", "NU"}, // 542
    {"", ""}, // 543
    {"Nauru", "NR"}, // 544
    {"", ""}, // 545
    {"French Polynesia", "PF"}, // 546
    {"", ""}, // 547
    {"Philippines", "PH"}, // 548
    {"", ""}, // 549
    {"", ""}, // 550
    {"", ""}, // 551
    {"", ""}, // 552
    {"Papua New Guinea", "PG"}, // 553
    {"", ""}, // 554
    {"Pitcairn Island", "PN"}, // 555
    {"", ""}, // 556
    {"Solomon Islands", "SB"}, // 557
    {"", ""}, // 558
    {"American Samoa", "AS"}, // 559
    {"", ""}, // 560
    {"Samoa", "WS"}, // 561
    {"", ""}, // 562
    {"Singapore", "SG"}, // 563
    {"Singapore", "SG"}, // 564
    {"Singapore", "SG"}, // 565
    {"Singapore", "SG"}, // 566
    {"Thailand", "TH"}, // 567
    {"", ""}, // 568
    {"", ""}, // 569
    {"Tonga", "TO"}, // 570
    {"", ""}, // 571
    {"Tuvalu", "TV"}, // 572
    {"", ""}, // 573
    {"Viet Nam", "VN"}, // 574
    {"", ""}, // 575
    {"Vanuatu", "VU"}, // 576
    {"Vanuatu", "VU"}, // 577
    {"Wallis and Futuna Islands", "WF"}, // 578
    {"", ""}, // 579
    {"", ""}, // 580
    {"", ""}, // 581
    {"", ""}, // 582
    {"", ""}, // 583
    {"", ""}, // 584
    {"", ""}, // 585
    {"", ""}, // 586
    {"", ""}, // 587
    {"", ""}, // 588
    {"", ""}, // 589
    {"", ""}, // 590
    {"", ""}, // 591
    {"", ""}, // 592
    {"", ""}, // 593
    {"", ""}, // 594
    {"", ""}, // 595
    {"", ""}, // 596
    {"", ""}, // 597
    {"", ""}, // 598
    {"", ""}, // 599
    {"", ""}, // 600
    {"South Africa", "ZA"}, // 601
    {"", ""}, // 602
    {"Angola", "AO"}, // 603
    {"", ""}, // 604
    {"Algeria", "DZ"}, // 605
    {"", ""}, // 606
    {"Saint Paul", "TF"}, // 607
    {"Ascension Island", "SH"}, // 608
    {"Burundi", "BI"}, // 609
    {"Benin", "BJ"}, // 610
    {"Botswana", "BW"}, // 611
    {"Central African Republic", "CF"}, // 612
    {"Cameroon", "CM"}, // 613
    {"", ""}, // 614
    {"Congo", "CG"}, // 615
    {"Comoros", "KM"}, // 616
    {"Cape Verde", "CV"}, // 617
    {"Crozet Archipelago", "TF"}, // 618
    {"Ivory Coast", "CI"}, // 619
    {"Comoros (Union of the)", "KM"}, // 620
    {"Djibouti", "DJ"}, // 621
    {"Egypt", "EG"}, // 622
    {"", ""}, // 623
    {"Ethiopia", "ET"}, // 624
    {"Eritrea", "ER"}, // 625
    {"Gabonese Republic", "GA"}, // 626
    {"Ghana", "GH"}, // 627
    {"", ""}, // 628
    {"Gambia", "GM"}, // 629
    {"Guinea-Bissau", "GW"}, // 630
    {"Equatorial Guinea", "GQ"}, // 631
    {"Guinea", "GN"}, // 632
    {"Burkina Faso", "BF"}, // 633
    {"Kenya", "KE"}, // 634
    {"Kerguelen Islands", "TF"}, // 635
    {"Liberia", "LR"}, // 636
    {"Liberia", "LR"}, // 637
    {"South Sudan (Republic of)", "SS"}, // 638
    {"", ""}, // 639
    {"", ""}, // 640
    {"", ""}, // 641
    {"Libya", "LY"}, // 642
    {"", ""}, // 643
    {"Lesotho", "LS"}, // 644
    {"Mauritius", "MU"}, // 645
    {"", ""}, // 646
    {"Madagascar", "MG"}, // 647
    {"", ""}, // 648
    {"Mali", "ML"}, // 649
    {"Mozambique", "MZ"}, // 650
    {"", ""}, // 651
    {"", ""}, // 652
    {"", ""}, // 653
    {"Mauritania", "MR"}, // 654
    {"Malawi", "MW"}, // 655
    {"Niger", "NE"}, // 656
    {"Nigeria", "NG"}, // 657
    {"", ""}, // 658
    {"Namibia", "NA"}, // 659
    {"Reunion", "RE"}, // 660
    {"Rwanda", "RW"}, // 661
    {"Sudan", "SD"}, // 662
    {"Senegal", "SN"}, // 663
    {"Seychelles", "SC"}, // 664
    {"Saint Helena", "SH"}, // 665
    {"Somali Democratic Republic", "SO"}, // 666
    {"Sierra Leone", "SL"}, // 667
    {"Sao Tome and Principe", "ST"}, // 668
    {"Swaziland", "SZ"}, // 669
    {"Chad", "TD"}, // 670
    {"Togolese Republic", "TG"}, // 671
    {"Tunisia", "TN"}, // 672
    {"", ""}, // 673
    {"Tanzania", "TZ"}, // 674
    {"Uganda", "UG"}, // 675
    {"Dem Rep.of the Congo", "CD"}, // 676
    {"Tanzania", "TZ"}, // 677
    {"Zambia", "ZM"}, // 678
    {"Zimbabwe", "ZW"}, // 679
    {"", ""}, // 680
    {"", ""}, // 681
    {"", ""}, // 682
    {"", ""}, // 683
    {"", ""}, // 684
    {"", ""}, // 685
    {"", ""}, // 686
    {"", ""}, // 687
    {"", ""}, // 688
    {"", ""}, // 689
    {"", ""}, // 690
    {"", ""}, // 691
    {"", ""}, // 692
    {"", ""}, // 693
    {"", ""}, // 694
    {"", ""}, // 695
    {"", ""}, // 696
    {"", ""}, // 697
    {"", ""}, // 698
    {"", ""}, // 699
    {"", ""}, // 700
    {"Argentine Republic", "AR"}, // 701
    {"", ""}, // 702
    {"", ""}, // 703
    {"", ""}, // 704
    {"", ""}, // 705
    {"", ""}, // 706
    {"", ""}, // 707
    {"", ""}, // 708
    {"", ""}, // 709
    {"Brazil", "BR"}, // 710
    {"", ""}, // 711
    {"", ""}, // 712
    {"", ""}, // 713
    {"", ""}, // 714
    {"", ""}, // 715
    {"", ""}, // 716
    {"", ""}, // 717
    {"", ""}, // 718
    {"", ""}, // 719
    {"Bolivia", "BO"}, // 720
    {"", ""}, // 721
    {"", ""}, // 722
    {"", ""}, // 723
    {"", ""}, // 724
    {"Chile", "CL"}, // 725
    {"", ""}, // 726
    {"", ""}, // 727
    {"", ""}, // 728
    {"", ""}, // 729
    {"Colombia", "CO"}, // 730
    {"", ""}, // 731
    {"", ""}, // 732
    {"", ""}, // 733
    {"", ""}, // 734
    {"Ecuador", "EC"}, // 735
    {"", ""}, // 736
    {"", ""}, // 737
    {"", ""}, // 738
    {"", ""}, // 739
    {"Falkland Islands", "FK"}, // 740
    {"", ""}, // 741
    {"", ""}, // 742
    {"", ""}, // 743
    {"", ""}, // 744
    {"Guiana", "GF"}, // 745
    {"", ""}, // 746
    {"", ""}, // 747
    {"", ""}, // 748
    {"", ""}, // 749
    {"Guyana", "GY"}, // 750
    {"", ""}, // 751
    {"", ""}, // 752
    {"", ""}, // 753
    {"", ""}, // 754
    {"Paraguay", "PY"}, // 755
    {"", ""}, // 756
    {"", ""}, // 757
    {"", ""}, // 758
    {"", ""}, // 759
    {"Peru", "PE"}, // 760
    {"", ""}, // 761
    {"", ""}, // 762
    {"", ""}, // 763
    {"", ""}, // 764
    {"Suriname", "SR"}, // 765
    {"", ""}, // 766
    {"", ""}, // 767
    {"", ""}, // 768
    {"", ""}, // 769
    {"Uruguay", "UY"}, // 770
    {"", ""}, // 771
    {"", ""}, // 772
    {"", ""}, // 773
    {"", ""}, // 774
    {"Venezuela", "VE"}, // 775
};

} // namespace

// Expects the three digits alone, not a whole MMSI: a nine-digit number is far above the upper
// bound and gives an empty string. The caller has to cut the digits out first, and where they
// stand depends on the kind of station. For a ship they lead, so 211234567 / 1000000 = 211, while
// a coast station has two zeroes before them and an aid to navigation has 99. The result points to
// a string literal, which lives as long as the program: the caller may keep it and must not free
// it.
const char* midCountryName(int mid) {
    // Both ends are valid numbers, hence the strict comparisons: 201 and 775 pass, 200 and 776 do
    // not. The test has to come before the subtraction, since 200 would give index -1 and 776
    // would give index 575, one past the end. It also catches zero and negative input, so a caller
    // may pass a number taken from a malformed MMSI unchecked.
    if (mid < kFirstMid || mid > kLastMid) return "";
    // For 366 the index is 366 - 201 = 165, the first of the four United States rows that end at
    // 369. For 217 the index is 16, a row without a country, so the result is an empty string just
    // as for a number out of range; the caller cannot tell the two cases apart. Test for it by
    // looking at the first character, because comparing the pointer with a literal compares
    // addresses, not text.
    return kCountries[mid - kFirstMid].name;
}

// Counterpart of the name lookup with the same input and the same lifetime of the result. The two
// are independent calls, and for one number they read the same row, so a name and a code fetched
// separately belong together.
const char* midCountryCode(int mid) {
    // These bounds must stay equal to those in the name lookup. Then a number outside the table
    // has neither a name nor a code, and a caller that has found one of them empty need not ask
    // for the other.
    if (mid < kFirstMid || mid > kLastMid) return "";
    // For 255 the index is 54 and the result is PT, the same code that 263 gives at index 62,
    // though the names of these rows are Madeira and Portugal. Use the name where the territory
    // matters and the code where the shared two letters are enough.
    return kCountries[mid - kFirstMid].code;
}

} // namespace aisutils
